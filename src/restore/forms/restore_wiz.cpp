#include "restore/forms/restore_wiz.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "catalog/backup_index.h"
#include "catalog/components.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/forms/check_tree_view.h"
#include "platform/forms/help_key.h"
#include "platform/forms/info_form.h"
#include "platform/forms/small_images.h"
#include "platform/forms/wizard_bottom_panel.h"
#include "platform/help_topics.h"
#include "platform/path_helpers.h"
#include "platform/text_case.h"
#include "platform/user_interaction.h"
#include "restore/forms/ex_list_view.h"
#include "restore/forms/mapping_item.h"
#include "restore/forms/path_edit.h"
#include "restore/forms/rst_tree_node.h"
#include "restore/restore_removals.h"

namespace restore {

namespace {

constexpr int kHelpContext = platform::kRestoreWizardTopic;
constexpr int kRightPanelWidth = 268;
constexpr int kButtonPanelHeight = 32;

constexpr int kIdentitiesImage = 180;
constexpr int kIdentityImage = 182;
constexpr int kCommonImage = 187;

QHeaderView* MakeHeader(QWidget* parent, const QString& name, const QString& caption) {
    auto* header = new QHeaderView(Qt::Horizontal, parent);
    header->setObjectName(name);
    auto* sections = new QStandardItemModel(0, 1, header);
    sections->setHeaderData(0, Qt::Horizontal, caption);
    header->setModel(sections);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(true);
    header->setSectionsClickable(false);
    header->setFocusPolicy(Qt::NoFocus);
    // Inert, but readable: a disabled header would grey its caption out.
    header->setAttribute(Qt::WA_TransparentForMouseEvents);
    return header;
}

QVBoxLayout* StackIn(QWidget* panel) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QAction* MakeAction(QWidget* form, const QString& name, const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, form);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    form->addAction(action);
    return action;
}

bool AnyEqualIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&name](const std::string& other) { return platform::EqualIgnoringCase(other, name); });
}

// A checked node hides nothing; an unchecked one hides its whole subtree.
// A leaf outside the identities is restorable as it stands; one of an
// identity only while a checked mapping line takes that identity.
bool HasRestorableLeaf(const std::vector<RestoreNode>& nodes, const std::vector<MappingLine>& mappings) {
    for (const RestoreNode& node : nodes) {
        if (!node.Checked)
            continue;
        if (!node.Children.empty()) {
            if (HasRestorableLeaf(node.Children, mappings))
                return true;
            continue;
        }
        if (node.IdentityName.empty())
            return true;
        for (const MappingLine& line : mappings)
            if (line.Checked && platform::EqualIgnoringCase(line.Pair.SavedName, node.IdentityName))
                return true;
    }
    return false;
}

}  // namespace

TRestoreWiz::TRestoreWiz(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TRestoreWiz"));
    platform::AddHelpKey(this, kHelpContext);
    resize(540, 367);

    auto* formLayout = StackIn(this);
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    formLayout->addLayout(panes, 1);

    TreePanel = new QWidget(this);
    TreePanel->setObjectName(QStringLiteral("TreePanel"));
    panes->addWidget(TreePanel, 1);
    TreeHeader =
        MakeHeader(TreePanel, QStringLiteral("TreeHeader"), QStringLiteral("Что восстановить (какие компоненты):"));
    StackIn(TreePanel)->addWidget(TreeHeader);

    RP = new QWidget(this);
    RP->setObjectName(QStringLiteral("RP"));
    RP->setFixedWidth(kRightPanelWidth);
    panes->addWidget(RP);
    IdentitiesPanel = new QWidget(RP);
    IdentitiesPanel->setObjectName(QStringLiteral("IdentitiesPanel"));
    StackIn(RP)->addWidget(IdentitiesPanel);
    IdentitiesHeader = MakeHeader(IdentitiesPanel, QStringLiteral("IdentitiesHeader"),
                                  QStringLiteral("Что нужно восстановить (укажите пункты):"));
    StackIn(IdentitiesPanel)->addWidget(IdentitiesHeader);

    AddAction = MakeAction(this, QStringLiteral("AddAction"), QStringLiteral("Добавить"), Qt::Key_Insert);
    DelAction = MakeAction(this, QStringLiteral("DelAction"), QStringLiteral("Удалить"), Qt::Key_Delete);
    ClearAction = MakeAction(this, QStringLiteral("ClearAction"), QStringLiteral("Очистить"), Qt::Key_F4);
    connect(AddAction, &QAction::triggered, this, [this] { AddActionExecute(); });
    connect(DelAction, &QAction::triggered, this, [this] { DelActionExecute(); });
    connect(ClearAction, &QAction::triggered, this, [this] { ClearActionExecute(); });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(AddAction);
    PopupMenu->addAction(DelAction);
    PopupMenu->addSeparator();
    PopupMenu->addAction(ClearAction);

    FMappings = new TExListView(IdentitiesPanel);
    FMappings->setObjectName(QStringLiteral("FMappings"));
    FMappings->setFrameShape(QFrame::NoFrame);
    FMappings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FMappings->SetCheckBoxes(true);
    // A click anywhere leaves the line in focus selected, so Delete acts on
    // the line the user pointed at.
    FMappings->KeepSelected = true;
    FMappings->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FMappings, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        SelectFocusedLine();
        PopupMenu->popup(FMappings->viewport()->mapToGlobal(point));
    });
    IdentitiesPanel->layout()->addWidget(FMappings);

    Panel1 = new QWidget(IdentitiesPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kButtonPanelHeight);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(4, 2, 4, 2);
    for (QAction* action : {AddAction, DelAction, ClearAction}) {
        auto* button = new QToolButton(Panel1);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    IdentitiesPanel->layout()->addWidget(Panel1);

    BP = new platform::TWizardBottomPanel(
        0, QStringLiteral("Выберите компоненты из файла отката, для восстановления, после чего нажмите Ok."), this);
    formLayout->addWidget(BP);
    connect(BP->OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(BP->CancelButton, &QPushButton::clicked, this, &TRestoreWiz::reject);
    connect(BP->HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    FTree = new platform::TCheckTreeView(TreePanel);
    FTree->setObjectName(QStringLiteral("FTree"));
    FTree->setFrameShape(QFrame::NoFrame);
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->SetCheckBoxes(true);
    TreePanel->layout()->addWidget(FTree);

    connect(FTree, &QTreeWidget::itemChanged, this, [this] { ActionListUpdate(); });
    QAbstractItemModel* lines = FMappings->model();
    connect(lines, &QAbstractItemModel::rowsInserted, this, [this] { ActionListUpdate(); });
    connect(lines, &QAbstractItemModel::rowsRemoved, this, [this] { ActionListUpdate(); });
    connect(lines, &QAbstractItemModel::modelReset, this, [this] { ActionListUpdate(); });
    connect(lines, &QAbstractItemModel::dataChanged, this, [this] { ActionListUpdate(); });
    connect(FMappings, &QListWidget::itemSelectionChanged, this, [this] { ActionListUpdate(); });
    ActionListUpdate();
}

// Nodes and lines go before their views do, and each going changes a view:
// nothing here is to be updated from them by then.
TRestoreWiz::~TRestoreWiz() {
    FTree->disconnect(this);
    FMappings->disconnect(this);
    FMappings->model()->disconnect(this);
}

void TRestoreWiz::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TRestoreWiz::FormShow() {
    setWindowTitle(QString::fromStdString("Restoring from file made on [" + FBackupDate + "]"));
    const int headerHeight = platform::HeaderHeight > 0 ? platform::HeaderHeight : TreeHeader->sizeHint().height();
    TreeHeader->setFixedHeight(headerHeight);
    IdentitiesHeader->setFixedHeight(headerHeight);
    BP->LayOut();
    LoadIndex();
    FTree->setFocus();
    FillMappings();
    ActionListUpdate();
}

void TRestoreWiz::LoadIndex() {
    const std::string indexFile = platform::JoinPath(FStagingFolder, catalog::kIndexFileName);
    if (!platform::FileExists(indexFile))
        return;
    FTree->clear();
    FSavedIdentities.clear();
    FIndex.clear();
    for (const std::string& line : catalog::LoadIndexFile(indexFile)) {
        auto& item = FIndex.emplace_back(std::make_unique<TMyItem>(catalog::ParseIndexLine(line)));
        if (!item->UserName.empty() && !AnyEqualIgnoringCase(FSavedIdentities, item->UserName))
            FSavedIdentities.push_back(item->UserName);
    }

    FTree->setUpdatesEnabled(false);
    if (!FSavedIdentities.empty()) {
        TRstTreeNode* identities = AddNode(nullptr, QStringLiteral("Identities"), kIdentitiesImage, {}, {}, {});
        for (const std::string& name : FSavedIdentities) {
            TRstTreeNode* identity = AddNode(identities, QString::fromStdString(name), kIdentityImage, {}, name, {});
            AddComponents(*identity, name, catalog::ComponentScope::Identity);
            // Without components it would pass for a component of its own.
            if (identity->childCount() == 0)
                delete identity;
        }
        if (identities->childCount() == 0)
            delete identities;
        else
            FTree->expandRecursively(FTree->indexFromItem(identities));
    }
    TRstTreeNode* common = AddNode(nullptr, QStringLiteral("Common"), kCommonImage, {}, {}, {});
    AddComponents(*common, {}, catalog::ComponentScope::Common);
    if (common->childCount() == 0)
        delete common;
    else
        FTree->expandRecursively(FTree->indexFromItem(common));
    FTree->setUpdatesEnabled(true);

    if (FTree->topLevelItemCount() > 0) {
        FTree->setCurrentItem(FTree->topLevelItem(0));
        FTree->topLevelItem(0)->setSelected(true);
    }
}

TRstTreeNode* TRestoreWiz::AddNode(QTreeWidgetItem* parent, const QString& caption, int image,
                                   catalog::ComponentKind kind, const std::string& identityName,
                                   const std::string& ext) {
    auto* node = new TRstTreeNode;
    node->Kind = kind;
    node->IdentityName = identityName;
    node->Ext = ext;
    node->setText(0, caption);
    node->setIcon(0, platform::SmallImage(image));
    if (parent)
        parent->addChild(node);
    else
        FTree->addTopLevelItem(node);
    FTree->SetChecked(node, true);
    return node;
}

// A component without index lines has nothing to restore and gets no node.
void TRestoreWiz::AddComponents(QTreeWidgetItem& group, const std::string& identityName,
                                catalog::ComponentScope scope) {
    for (const catalog::ComponentRow& component : catalog::ComponentsOf(scope)) {
        TRstTreeNode* node = AddNode(&group, QString::fromUtf8(component.Name), component.Image, component.Kind,
                                     identityName, component.Extension);
        FillItems(*node);
        if (node->Items.empty())
            delete node;
    }
}

void TRestoreWiz::FillItems(TRstTreeNode& node) const {
    for (const auto& item : FIndex)
        if (platform::EqualIgnoringCase(catalog::StagedNameExtension(item->StagedName), node.Ext) &&
            platform::EqualIgnoringCase(item->UserName, node.IdentityName))
            node.Items.push_back(item.get());
}

void TRestoreWiz::FillMappings() {
    FIdentityIds.clear();
    mailenv::GetIdentityList(FIdentityIds);
    FIdentityNames.clear();
    for (const std::string& id : FIdentityIds)
        FIdentityNames.push_back(mailenv::GetIdentityUserName(id));

    FMappings->setUpdatesEnabled(false);
    FMappings->clear();
    for (const std::string& saved : FSavedIdentities) {
        for (std::size_t present = 0; present < FIdentityNames.size(); ++present) {
            if (platform::EqualIgnoringCase(FIdentityNames[present], saved)) {
                AddMapping({saved, FIdentityNames[present], FIdentityIds[present]});
                break;
            }
        }
    }
    if (FMappings->count() > 0) {
        FMappings->setCurrentRow(0);
        FMappings->item(0)->setSelected(true);
    }
    FMappings->setUpdatesEnabled(true);
}

void TRestoreWiz::AddMapping(TMyPair pair) {
    auto* line = new TMappingItem(std::move(pair));
    FMappings->addItem(line);
    FMappings->SetChecked(line, true);
}

bool TRestoreWiz::CanRestore() const {
    return HasRestorableLeaf(RestoreRoots(), Mappings());
}

std::vector<RestoreNode> TRestoreWiz::RestoreRoots() const {
    return ReadRestoreTree(*FTree);
}

std::vector<MappingLine> TRestoreWiz::Mappings() const {
    return ReadMappingLines(*FMappings);
}

// One saved and one present identity of the same name need no choosing.
bool TRestoreWiz::Locked() const {
    return FSavedIdentities.size() == 1 && FIdentityIds.size() == 1 &&
           platform::EqualIgnoringCase(FSavedIdentities.front(), FIdentityNames.front());
}

void TRestoreWiz::ActionListUpdate() {
    const bool locked = Locked();
    const auto lines = static_cast<std::size_t>(FMappings->count());
    AddAction->setEnabled(!locked && lines != FSavedIdentities.size() && lines != FIdentityIds.size());
    DelAction->setEnabled(!locked && !FMappings->selectedItems().isEmpty());
    ClearAction->setEnabled(!locked && lines > 0);
    BP->OkButton->setEnabled(CanRestore());
}

void TRestoreWiz::SelectFocusedLine() {
    if (QListWidgetItem* focused = FMappings->currentItem())
        focused->setSelected(true);
}

void TRestoreWiz::AddActionExecute() {
    TPathEdit dialog(nullptr);
    const std::vector<MappingLine> lines = Mappings();
    const auto taken = [&lines](const std::string& name, bool saved) {
        return std::any_of(lines.begin(), lines.end(), [&](const MappingLine& line) {
            return platform::EqualIgnoringCase(saved ? line.Pair.SavedName : line.Pair.TargetName, name);
        });
    };
    for (const std::string& saved : FSavedIdentities)
        if (!taken(saved, true))
            dialog.CbFrom->addItem(QString::fromStdString(saved));
    for (std::size_t present = 0; present < FIdentityNames.size(); ++present)
        if (!taken(FIdentityNames[present], false))
            dialog.CbTo->addItem(QString::fromStdString(FIdentityNames[present]), static_cast<int>(present));
    if (dialog.exec() != platform::mrOk)
        return;
    const auto present = static_cast<std::size_t>(dialog.CbTo->currentData().toInt());
    AddMapping({dialog.CbFrom->currentText().toStdString(), FIdentityNames[present], FIdentityIds[present]});
    QListWidgetItem* added = FMappings->item(FMappings->count() - 1);
    FMappings->setCurrentItem(added);
    added->setSelected(true);
}

void TRestoreWiz::DelActionExecute() {
    const QList<QListWidgetItem*> selected = FMappings->selectedItems();
    if (selected.isEmpty())
        return;
    const std::string question = "Delete \"" + selected.first()->text().toStdString() + "\"?";
    if (platform::Interaction().ShowMessage(question, "Confirm", platform::MessageIcon::Question,
                                            platform::MessageButtons::OkCancel) != platform::mrOk)
        return;
    delete selected.first();
    SelectFocusedLine();
}

void TRestoreWiz::ClearActionExecute() {
    if (FMappings->count() == 0)
        return;
    if (platform::Interaction().ShowMessage("Clear the list?", "Confirm", platform::MessageIcon::Question,
                                            platform::MessageButtons::OkCancel) != platform::mrOk)
        return;
    FMappings->clear();
}

void TRestoreWiz::OkButtonClick() {
    if (!platform::ShowCloseProgramsWarning(this, "restore"))
        return;
    // A restore replaces whole folders: the user sees what goes before it does.
    const std::string removals =
        RemovalsText(FindRestoreRemovals(RestoreRoots(), Mappings(), FStagingFolder),
                     "the safety archive that is made in the backup folder before the restore begins");
    if (!removals.empty() && platform::Interaction().ShowMessage(removals + "\n\nRestore all the same?", "Confirm",
                                                                 platform::MessageIcon::Warning,
                                                                 platform::MessageButtons::OkCancel) != platform::mrOk)
        return;
    done(platform::mrOk);
}

void TRestoreWiz::HelpButtonClick() {
    platform::Interaction().ShowHelpTopic(kHelpContext);
}

void TRestoreWiz::reject() {
    done(platform::mrCancel);
}

}  // namespace restore
