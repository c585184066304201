/*
 * Lets the user tick what to back up and shows how much that is. The first showing fixes the
 * archive's name, builds the tree and starts a worker thread that measures the items one by one.
 * The worker touches no widget: it posts its figures to the window's thread, where ItemCounted
 * stores them and ShowTotal adds up what is ticked. The sizes are kept for each item whether
 * ticked or not, so a changed tick needs no new count. Both done() and the destructor stop the
 * worker and wait for it.
 */
#include "backup/forms/backup_wiz.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QThread>
#include <QVBoxLayout>

#include <vector>

#include "backup/backup_selection.h"
#include "backup/disk_space.h"
#include "backup/forms/bk_tree_node.h"
#include "catalog/archive_names.h"
#include "catalog/components.h"
#include "mailenv/identities.h"
#include "platform/date_time_text.h"
#include "platform/forms/check_tree_view.h"
#include "platform/forms/help_key.h"
#include "platform/forms/info_form.h"
#include "platform/forms/small_images.h"
#include "platform/forms/wizard_bottom_panel.h"
#include "platform/help_topics.h"
#include "platform/user_interaction.h"

namespace backup {

namespace {

constexpr int kHelpContext = platform::kBackupWizardTopic;

constexpr int kIdentitiesImage = 180;
constexpr int kIdentityImage = 182;
constexpr int kCommonImage = 187;

}  // namespace

TBackupWiz::TBackupWiz(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("BackupWiz"));
    platform::AddHelpKey(this, kHelpContext);
    setWindowTitle(tr("Making a backup file"));
    resize(546, 440);

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    MP = new QWidget(this);
    MP->setObjectName(QStringLiteral("MP"));
    formLayout->addWidget(MP);
    auto* panelLayout = new QVBoxLayout(MP);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    TreePanel = new QWidget(MP);
    TreePanel->setObjectName(QStringLiteral("TreePanel"));
    panelLayout->addWidget(TreePanel, 1);
    auto* treeLayout = new QVBoxLayout(TreePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);

    // This header is only a caption above the tree: it has a model of its own with one column and
    // no rows, and takes neither mouse nor focus.
    TreeHeader = new QHeaderView(Qt::Horizontal, TreePanel);
    TreeHeader->setObjectName(QStringLiteral("TreeHeader"));
    auto* headerModel = new QStandardItemModel(0, 1, TreeHeader);
    headerModel->setHeaderData(0, Qt::Horizontal, tr("What to save (items and their components):"));
    TreeHeader->setModel(headerModel);
    TreeHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    TreeHeader->setStretchLastSection(true);
    TreeHeader->setSectionsClickable(false);
    TreeHeader->setFocusPolicy(Qt::NoFocus);
    TreeHeader->setAttribute(Qt::WA_TransparentForMouseEvents);
    treeLayout->addWidget(TreeHeader);

    BP = new platform::TWizardBottomPanel(1, tr("Choose the components to be saved in your backup file and press OK."),
                                          MP);
    panelLayout->addWidget(BP);
    connect(BP->OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(BP->CancelButton, &QPushButton::clicked, this, &TBackupWiz::reject);
    connect(BP->HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    CheckAllAction = new QAction(tr("Select All"), this);
    CheckAllAction->setObjectName(QStringLiteral("CheckAllAction"));
    CheckAllAction->setShortcut(Qt::Key_F5);
    connect(CheckAllAction, &QAction::triggered, this, [this] { CheckAllActionExecute(); });
    UncheckAllAction = new QAction(tr("Clear All"), this);
    UncheckAllAction->setObjectName(QStringLiteral("UncheckAllAction"));
    UncheckAllAction->setShortcut(Qt::Key_F6);
    connect(UncheckAllAction, &QAction::triggered, this, [this] { UncheckAllActionExecute(); });
    // The actions belong to the window as well as to the menu, so that F5 and F6 work while the
    // menu is closed.
    addAction(CheckAllAction);
    addAction(UncheckAllAction);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(CheckAllAction);
    PopupMenu->addAction(UncheckAllAction);
}

// The worker uses this object, so it must have ended before the members are destroyed.
TBackupWiz::~TBackupWiz() {
    StopCounting();
}

// The tree exists from the first showing on; a later one keeps its ticks, its sizes and the
// archive's name.
void TBackupWiz::showEvent(QShowEvent* event) {
    if (!Tree)
        FormShow();
    QDialog::showEvent(event);
}

void TBackupWiz::FormShow() {
    // The title's time is read back from the name, so the window shows the very time that the
    // archive's name carries.
    ArchiveName = catalog::MakeBackupFileName();
    setWindowTitle(
        tr("Making backup file from [%1]").arg(platform::DateTimeText(catalog::BackupFileNameToDateTime(ArchiveName))));

    TreeHeader->setFixedHeight(platform::HeaderHeight > 0 ? platform::HeaderHeight : TreeHeader->sizeHint().height());
    BP->LayOut();

    Tree = new platform::TCheckTreeView(TreePanel);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { PopupMenu->popup(Tree->viewport()->mapToGlobal(point)); });
    Tree->setFrameShape(QFrame::NoFrame);
    Tree->SetCheckBoxes(true);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setColumnCount(2);
    // One selection across the name and the size.
    Tree->setAllColumnsShowFocus(true);
    // The name column takes the spare width and the size column only what its text needs. With the
    // last section stretched, the size column would take that width instead.
    Tree->header()->setStretchLastSection(false);
    Tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Tree->header()->setSectionResizeMode(kSizeColumn, QHeaderView::ResizeToContents);
    TreePanel->layout()->addWidget(Tree);
    Tree->show();
    Tree->OnStateChange = [this](platform::TCheckTreeView*, QTreeWidgetItem*) {
        ActionListUpdate();
        ShowTotal();
    };

    SizeLabel = new QLabel(TreePanel);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    SizeLabel->setContentsMargins(6, 3, 6, 3);
    TreePanel->layout()->addWidget(SizeLabel);

    BuildTree();
    ActionListUpdate();
    Tree->setFocus();
    // Counting comes last because it reads the finished tree and keeps pointers to its nodes.
    StartCounting();
}

// The places are looked up here, where the registry is read; the worker
// only walks the files.
void TBackupWiz::StartCounting() {
    const SizePlan plan = PlanSizes(ReadBackupTree(*Tree), {}, true);
    // An item is known by its index from here on: the leaves collected in tree order must stand in
    // the same order as the plan's items, since a size measured for one index is written to the
    // node at that index.
    items_.clear();
    for (int index = 0; index < Tree->NodeCount(); ++index)
        if (QTreeWidgetItem* node = Tree->NodeFromIndex(index); node->childCount() == 0)
            items_.push_back(node);
    if (items_.size() != plan.Items.size())
        return;
    sizes_.assign(items_.size(), {});
    counted_.assign(items_.size(), false);
    filesCounted_ = 0;
    filesCounting_ = 0;
    stopCounting_ = false;
    // The worker gets its own copy of the plan. Of the window's fields it reads only
    // stopCounting_; the others are changed by calls queued to the window's thread.
    counter_ = QThread::create([this, plan] {
        for (std::size_t item = 0; item < plan.Items.size() && !stopCounting_; ++item) {
            const ItemSize size = MeasureItem(plan.Items[item], plan.ProgramFolders, [this](std::uint64_t files) {
                // This is asked while an item is being measured, so a large folder need not be
                // counted to its end before the window can close.
                if (stopCounting_)
                    return false;
                QMetaObject::invokeMethod(
                    this,
                    [this, files] {
                        filesCounting_ = files;
                        ShowTotal();
                    },
                    Qt::QueuedConnection);
                return true;
            });
            // An item broken off by the stop has only part of its size, so it is not reported.
            if (!stopCounting_)
                QMetaObject::invokeMethod(
                    this, [this, item, size] { ItemCounted(item, size); }, Qt::QueuedConnection);
        }
    });
    QThread* counter = counter_;
    // The signal comes from the worker's thread and is queued behind the item results posted
    // before it, so all sizes are stored when SizesCounted is emitted.
    connect(counter, &QThread::finished, this, [this, counter] {
        // A count stopped when the window closed was waited for and is gone.
        if (counter_ != counter)
            return;
        // Clearing counter_ first makes ShowTotal switch from the running count to the ticked
        // total.
        counter_ = nullptr;
        counter->deleteLater();
        ShowTotal();
        emit SizesCounted();
    });
    // counter_ is already set, so the label says that counting is under way before the first
    // figure arrives.
    ShowTotal();
    counter->start();
}

void TBackupWiz::StopCounting() {
    if (!counter_)
        return;
    stopCounting_ = true;
    // Waiting here cannot lock up: the worker only queues calls to this thread and does not wait
    // for them. A QThread must not be deleted while it runs, so the wait has to come before the
    // delete.
    counter_->wait();
    delete counter_;
    counter_ = nullptr;
}

void TBackupWiz::ItemCounted(std::size_t item, ItemSize size) {
    if (item >= items_.size())
        return;
    sizes_[item] = size;
    counted_[item] = true;
    // The item under way moves into the finished count. With 300 files done and 115 reported so
    // far the label shows 415; when the item ends with 120 files, the two figures become 420 and
    // 0.
    filesCounted_ += size.Files;
    filesCounting_ = 0;
    // The cast holds because BuildTree makes every node of this tree as a TBkTreeNode.
    const auto* node = static_cast<const TBkTreeNode*>(items_[item]);
    // The registry items are dumps of a few kilobytes, which no file tells.
    if (catalog::Component(node->Kind).Place) {
        items_[item]->setText(kSizeColumn, QString::fromStdString(ByteCountText(size.Bytes)));
        items_[item]->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    }
    ShowTotal();
}

// What is ticked all the way up is saved and counted; an item under an
// unticked node is not.
void TBackupWiz::ShowTotal() {
    // The label is made in FormShow, but done() may be called on a window that was never shown.
    if (!SizeLabel)
        return;
    if (counter_) {
        SizeLabel->setText(tr("Counting… %1 files").arg(QLocale().toString(filesCounted_ + filesCounting_)));
        return;
    }
    // An item not yet counted adds nothing. With a ticked item of 2 MB in 10 files and another of
    // 3 MB in 5 files under an unticked identity, the label says 2.0 MB in 10 files.
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    for (std::size_t item = 0; item < items_.size(); ++item)
        if (counted_[item] && Tree->Checked(items_[item]) && !Tree->UnderUncheckedNode(items_[item])) {
            bytes += sizes_[item].Bytes;
            files += sizes_[item].Files;
        }
    SizeLabel->setText(tr("Ticked to be saved: %1 in %2 files")
                           .arg(QString::fromStdString(ByteCountText(bytes)), QLocale().toString(files)));
}

// Builds the same shape as WholeBackupTree. The identities must keep the order of the list,
// because staging takes an identity's number from its node's position among its siblings.
void TBackupWiz::BuildTree() {
    // The grouping nodes get an empty kind, which is not used: only the nodes without children
    // stand for something to save.
    const auto addNode = [this](QTreeWidgetItem* parent, const QString& caption, int image, catalog::ComponentKind kind,
                                const std::string& identityId) {
        auto* node = parent ? new TBkTreeNode(parent) : new TBkTreeNode(Tree);
        node->setText(0, caption);
        node->setIcon(0, platform::SmallImage(image));
        node->Kind = kind;
        node->IdentityId = identityId;
        Tree->SetChecked(node, true);
        return node;
    };

    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    // Updates are held back so that the tree is not repainted for each node; they must be switched
    // on again at the end.
    Tree->setUpdatesEnabled(false);
    if (!identities.empty()) {
        TBkTreeNode* top = addNode(nullptr, tr("Identities"), kIdentitiesImage, {}, {});
        Tree->setCurrentItem(top);
        for (const std::string& id : identities) {
            TBkTreeNode* identity =
                addNode(top, QString::fromStdString(mailenv::GetIdentityUserName(id)), kIdentityImage, {}, id);
            for (const catalog::ComponentRow& component : catalog::ComponentsOf(catalog::ComponentScope::Identity))
                addNode(identity, QCoreApplication::translate("catalog::Components", component.Name), component.Image,
                        component.Kind, id);
            identity->setExpanded(true);
        }
        top->setExpanded(true);
    }
    TBkTreeNode* common = addNode(nullptr, tr("Common"), kCommonImage, {}, {});
    for (const catalog::ComponentRow& component : catalog::ComponentsOf(catalog::ComponentScope::Common))
        addNode(common, QCoreApplication::translate("catalog::Components", component.Name), component.Image,
                component.Kind, {});
    common->setExpanded(true);
    Tree->setUpdatesEnabled(true);
}

bool TBackupWiz::HasCheckedItem() const {
    // The namespace is needed: without it the name would find this member, which takes no
    // arguments. Before the first showing there is no tree and the answer is false.
    return Tree && backup::HasCheckedItem(ReadBackupTree(*Tree));
}

void TBackupWiz::ActionListUpdate() {
    // Ticked items alone are not enough: with both top nodes unticked nothing would be staged, and
    // OK stays disabled.
    BP->OkButton->setEnabled(HasCheckedItem());
}

void TBackupWiz::SetAllChecks(bool checked) {
    if (!Tree)
        return;
    // The grouping nodes are set too, since an item is saved only when all nodes above it are
    // ticked.
    for (int index = 0; index < Tree->NodeCount(); ++index)
        Tree->SetChecked(index, checked);
}

void TBackupWiz::CheckAllActionExecute() {
    SetAllChecks(true);
}

void TBackupWiz::UncheckAllActionExecute() {
    SetAllChecks(false);
}

void TBackupWiz::HelpButtonClick() {
    platform::Interaction().ShowHelpTopic(kHelpContext);
}

void TBackupWiz::OkButtonClick() {
    // If the user declines the warning, the wizard stays open with its ticks, and a count under
    // way goes on.
    if (platform::ShowCloseProgramsWarning(this, "backup"))
        done(platform::mrOk);
}

// Escape and the close box come here as well; QDialog's own version would close with its Rejected
// code instead of mrCancel.
void TBackupWiz::reject() {
    done(platform::mrCancel);
}

void TBackupWiz::done(int result) {
    // The count is stopped before the dialog closes, so no worker goes on reading the disk behind
    // a closed wizard. The label then shows the total of the items measured so far.
    StopCounting();
    ShowTotal();
    QDialog::done(result);
}

}  // namespace backup
