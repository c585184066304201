/*
 * Builds the restore window in code, fills it on its first show and turns the user's ticks into
 * the answer the caller reads. FormShow first loads the staged index into FTree, then matches
 * saved to present identities in FMappings; the order matters, since the matching reads
 * FSavedIdentities, which the loading sets. Changes to the tree or the list come back by signal to
 * ActionListUpdate, which sets the buttons from the current state. OK asks its questions first and
 * closes the window only when the user agrees. The views hold the choices: RestoreRoots and
 * Mappings read them back whenever they are called.
 */
#include "restore/forms/restore_wiz.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "catalog/backup_index.h"
#include "catalog/components.h"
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
#include "restore/restore_selection.h"

namespace restore {

namespace {

constexpr int kHelpContext = platform::kRestoreWizardTopic;
constexpr int kRightPanelWidth = 268;
constexpr int kButtonPanelHeight = 32;

constexpr int kIdentitiesImage = 180;
constexpr int kIdentityImage = 182;
constexpr int kCommonImage = 187;

// A header view with no table behind it, used as a caption: its model of no rows and one column
// exists only to hold the text, and the stretched last section spreads it over the panel. The
// header is the model's parent, so the two go together; setModel itself takes no ownership.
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

// Zero margins and spacing let the stacked widgets touch each other and the panel's edges. The
// layout belongs to the panel, so a caller may drop the result and reach it later through
// layout().
QVBoxLayout* StackIn(QWidget* panel) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A shortcut works through the widgets its action is added to, so joining the form lets the key
// work wherever the focus is in the window. A disabled action ignores its key, so ActionListUpdate
// governs the keys as well as the buttons.
QAction* MakeAction(QWidget* form, const QString& name, const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, form);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    form->addAction(action);
    return action;
}

}  // namespace

// Order counts here. The views are added to panels whose layouts already hold a header, which puts
// them below it, and the change signals are connected late, once the actions, BP and both views
// that ActionListUpdate reads exist. No data is loaded yet, since the caller sets FStagingFolder
// and FBackupDate after construction.
TRestoreWiz::TRestoreWiz(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TRestoreWiz"));
    platform::AddHelpKey(this, kHelpContext);
    resize(540, 367);

    auto* formLayout = StackIn(this);
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    // Stretch 1 gives the panes the spare height, and TreePanel takes the spare width in the same
    // way, so a wider window widens the tree while the mapping side keeps its fixed width.
    formLayout->addLayout(panes, 1);

    TreePanel = new QWidget(this);
    TreePanel->setObjectName(QStringLiteral("TreePanel"));
    panes->addWidget(TreePanel, 1);
    TreeHeader = MakeHeader(TreePanel, QStringLiteral("TreeHeader"), tr("What to restore (which components):"));
    StackIn(TreePanel)->addWidget(TreeHeader);

    RP = new QWidget(this);
    RP->setObjectName(QStringLiteral("RP"));
    panes->addWidget(RP);
    IdentitiesPanel = new QWidget(RP);
    IdentitiesPanel->setObjectName(QStringLiteral("IdentitiesPanel"));
    StackIn(RP)->addWidget(IdentitiesPanel);
    IdentitiesHeader =
        MakeHeader(IdentitiesPanel, QStringLiteral("IdentitiesHeader"), tr("What to restore (tick the items):"));
    StackIn(IdentitiesPanel)->addWidget(IdentitiesHeader);
    // The mapping list's caption stays whole where it is longer than the
    // design's width (another language, a larger font).
    const int captionWidth =
        IdentitiesHeader->fontMetrics().horizontalAdvance(tr("What to restore (tick the items):")) +
        4 * IdentitiesHeader->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, IdentitiesHeader);
    // With a header margin of 4, a caption 240 wide needs 240 + 16 = 256, so the design's 268
    // stands; one 270 wide needs 286, and the panel takes that.
    RP->setFixedWidth(std::max(kRightPanelWidth, captionWidth));

    AddAction = MakeAction(this, QStringLiteral("AddAction"), tr("Add"), Qt::Key_Insert);
    DelAction = MakeAction(this, QStringLiteral("DelAction"), tr("Delete"), Qt::Key_Delete);
    ClearAction = MakeAction(this, QStringLiteral("ClearAction"), tr("Clear"), Qt::Key_F4);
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
        // Selecting comes before the menu opens: DelAction is enabled only while a line is
        // selected, and the selection change updates it through ActionListUpdate.
        SelectFocusedLine();
        PopupMenu->popup(FMappings->viewport()->mapToGlobal(point));
    });
    IdentitiesPanel->layout()->addWidget(FMappings);

    Panel1 = new QWidget(IdentitiesPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kButtonPanelHeight);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(4, 2, 4, 2);
    // Each button takes its text and enabled state from its action, so ActionListUpdate need only
    // set the actions. Having no focus of its own, a clicked button leaves the keyboard where it
    // was.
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

    BP = new platform::TWizardBottomPanel(0, tr("Choose the components of the backup file to restore, then press OK."),
                                          this);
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
    // The buttons depend on lines being added, removed or cleared all at once, which resets the
    // model, and on their ticks, which arrive as dataChanged. A selection is no change of the
    // model, so it needs its own signal below.
    QAbstractItemModel* lines = FMappings->model();
    connect(lines, &QAbstractItemModel::rowsInserted, this, [this] { ActionListUpdate(); });
    connect(lines, &QAbstractItemModel::rowsRemoved, this, [this] { ActionListUpdate(); });
    connect(lines, &QAbstractItemModel::modelReset, this, [this] { ActionListUpdate(); });
    connect(lines, &QAbstractItemModel::dataChanged, this, [this] { ActionListUpdate(); });
    connect(FMappings, &QListWidget::itemSelectionChanged, this, [this] { ActionListUpdate(); });
    // Sets the first state while nothing is loaded: 0 lines equal 0 saved identities, so Add
    // starts disabled, as do Delete and Clear.
    ActionListUpdate();
}

// Nodes and lines go before their views do, and each going changes a view:
// nothing here is to be updated from them by then.
TRestoreWiz::~TRestoreWiz() {
    FTree->disconnect(this);
    FMappings->disconnect(this);
    FMappings->model()->disconnect(this);
}

// A window can be shown more than once. Without the flag, a later show would load both views again
// and lose the user's ticks and mappings.
void TRestoreWiz::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

// The index is loaded before the tree is measured, because the width hint comes from its items. In
// a window 540 wide with a mapping panel of 268 the tree has 272; if its items need 300, missing
// is 28 and the window grows to 568. A tree that fits leaves the size alone.
void TRestoreWiz::FormShow() {
    setWindowTitle(tr("Restoring from file made on [%1]").arg(QString::fromStdString(FBackupDate)));
    // One height for both headers makes the tree and the mapping list start level; where the
    // platform gives no height, the header's own size hint serves.
    const int headerHeight = platform::HeaderHeight > 0 ? platform::HeaderHeight : TreeHeader->sizeHint().height();
    TreeHeader->setFixedHeight(headerHeight);
    IdentitiesHeader->setFixedHeight(headerHeight);
    BP->LayOut();
    LoadIndex();
    // Items longer than the design's (another language, a larger font)
    // widen the window rather than lose their ends.
    const int treeWidth = static_cast<const QAbstractItemView*>(FTree)->sizeHintForColumn(0) +
                          FTree->verticalScrollBar()->sizeHint().width();
    // The window is not laid out yet: the tree has what the mapping list leaves.
    if (const int missing = treeWidth - (width() - RP->width()); missing > 0)
        resize(width() + missing, height());
    FTree->setFocus();
    FillMappings();
    ActionListUpdate();
}

// Without an index file this returns early and leaves the tree and the saved identities as they
// were.
void TRestoreWiz::LoadIndex() {
    const std::string indexFile = platform::JoinPath(FStagingFolder, catalog::kIndexFileName);
    if (!platform::FileExists(indexFile))
        return;
    // The nodes point at items that FIndex owns, so they must go before the assignment below frees
    // the old items.
    FTree->clear();
    RestoreSelection selection = ReadRestoreSelection(FStagingFolder);
    // Moving the vector moves the owning pointers, not the items themselves, so the item pointers
    // held in selection.Roots stay valid.
    FIndex = std::move(selection.Index);
    FSavedIdentities = std::move(selection.SavedIdentities);

    FTree->setUpdatesEnabled(false);
    for (const RestoreNode& root : selection.Roots) {
        // A root carries no caption of its own: its first child tells the group, since a child
        // with an identity name stands only under the identities.
        const bool identities = !root.Children.front().IdentityName.empty();
        TRstTreeNode* group = AddNode(nullptr, identities ? tr("Identities") : tr("Common"),
                                      identities ? kIdentitiesImage : kCommonImage, root);
        for (const RestoreNode& child : root.Children)
            AddNodes(*group, child);
        // Expanding waits until the whole group is filled, since it reaches only nodes that are
        // already there.
        FTree->expandRecursively(FTree->indexFromItem(group));
    }
    FTree->setUpdatesEnabled(true);

    if (FTree->topLevelItemCount() > 0) {
        FTree->setCurrentItem(FTree->topLevelItem(0));
        FTree->topLevelItem(0)->setSelected(true);
    }
}

// An identity node below its group, with its components; or a component.
void TRestoreWiz::AddNodes(QTreeWidgetItem& parent, const RestoreNode& node) {
    // The recursion ends at a node without children, which is a component and takes its caption
    // and image from the catalog by Kind. A node with children is an identity; its Kind is not
    // looked up.
    if (node.Children.empty()) {
        const catalog::ComponentRow& component = catalog::Component(node.Kind);
        AddNode(&parent, QCoreApplication::translate("catalog::Components", component.Name), component.Image, node);
        return;
    }
    TRstTreeNode* identity = AddNode(&parent, QString::fromStdString(node.IdentityName), kIdentityImage, node);
    for (const RestoreNode& child : node.Children)
        AddNodes(*identity, child);
}

// The fields are filled before the node joins the tree, and the check is set through the tree
// afterwards. A change to a node in the tree can raise itemChanged, upon which ActionListUpdate
// reads the whole tree, this node included. The parent or the tree owns the node from then on; the
// result serves for adding children.
TRstTreeNode* TRestoreWiz::AddNode(QTreeWidgetItem* parent, const QString& caption, int image,
                                   const RestoreNode& from) {
    auto* node = new TRstTreeNode;
    node->Kind = from.Kind;
    node->IdentityName = from.IdentityName;
    node->Ext = from.Ext;
    node->Items = from.Items;
    node->setText(0, caption);
    node->setIcon(0, platform::SmallImage(image));
    if (parent)
        parent->addChild(node);
    else
        FTree->addTopLevelItem(node);
    FTree->SetChecked(node, from.Checked);
    return node;
}

// FIdentityIds and FIdentityNames run in parallel: the same index in both means one present
// identity, and Locked and AddActionExecute rely on that. The list is emptied first, so another
// call does not double its lines.
void TRestoreWiz::FillMappings() {
    PresentIdentities present = ReadPresentIdentities();
    FIdentityIds = std::move(present.Ids);
    FIdentityNames = std::move(present.Names);

    FMappings->setUpdatesEnabled(false);
    FMappings->clear();
    for (MappingLine& line : MappingsByUserName(FSavedIdentities, {FIdentityIds, FIdentityNames}))
        AddMapping(std::move(line.Pair));
    if (FMappings->count() > 0) {
        FMappings->setCurrentRow(0);
        FMappings->item(0)->setSelected(true);
    }
    FMappings->setUpdatesEnabled(true);
}

// The list owns the line from addItem on. A new line starts ticked, and the tick is set through
// the list once the line is in it.
void TRestoreWiz::AddMapping(TMyPair pair) {
    auto* line = new TMappingItem(std::move(pair));
    FMappings->addItem(line);
    FMappings->SetChecked(line, true);
}

bool TRestoreWiz::CanRestore() const {
    // The prefix is needed: inside the class the plain name would find this method instead of the
    // free function. Both views are read afresh at each call, so no stored copy of the ticks can
    // go stale.
    return restore::CanRestore(RestoreRoots(), Mappings());
}

std::vector<RestoreNode> TRestoreWiz::RestoreRoots() const {
    return ReadRestoreTree(*FTree);
}

std::vector<MappingLine> TRestoreWiz::Mappings() const {
    return ReadMappingLines(*FMappings);
}

// One saved and one present identity of the same name need no choosing.
bool TRestoreWiz::Locked() const {
    // The sizes are checked first, so front() is not reached on empty lists. Case does not count:
    // "Main" saved and "MAIN" present also lock the list.
    return FSavedIdentities.size() == 1 && FIdentityIds.size() == 1 &&
           platform::EqualIgnoringCase(FSavedIdentities.front(), FIdentityNames.front());
}

void TRestoreWiz::ActionListUpdate() {
    const bool locked = Locked();
    const auto lines = static_cast<std::size_t>(FMappings->count());
    // Add offers only identities that no line uses yet, so it goes off once the lines reach the
    // count of either side: with 3 saved and 2 present identities, at 2 lines.
    AddAction->setEnabled(!locked && lines != FSavedIdentities.size() && lines != FIdentityIds.size());
    DelAction->setEnabled(!locked && !FMappings->selectedItems().isEmpty());
    ClearAction->setEnabled(!locked && lines > 0);
    BP->OkButton->setEnabled(CanRestore());
}

// The current line and the selected line are separate things in a Qt list; Delete works on the
// selected one.
void TRestoreWiz::SelectFocusedLine() {
    if (QListWidgetItem* focused = FMappings->currentItem())
        focused->setSelected(true);
}

// The boxes offer only names that no line uses, compared without case. Since taken names are left
// out, a row in the box is not an index into the identities, so the index travels as item data:
// with A, B and C present and A taken, B is row 0 but carries 1, which finds both its name and its
// id.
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
    const std::string question = tr("Delete \"%1\"?").arg(selected.first()->text()).toStdString();
    if (platform::Interaction().ShowMessage(question, "Confirm", platform::MessageIcon::Question,
                                            platform::MessageButtons::OkCancel) != platform::mrOk)
        return;
    // Deleting an item also takes it out of its list, and the removal signal then updates the
    // buttons. The pointer in selected dangles from here on.
    delete selected.first();
    // The list has moved its current line to a neighbour, if one is left; selecting it lets the
    // user press Delete again at once.
    SelectFocusedLine();
}

void TRestoreWiz::ClearActionExecute() {
    if (FMappings->count() == 0)
        return;
    if (platform::Interaction().ShowMessage(tr("Clear the list?").toStdString(), "Confirm",
                                            platform::MessageIcon::Question,
                                            platform::MessageButtons::OkCancel) != platform::mrOk)
        return;
    FMappings->clear();
}

// Both questions come before done(), so a refusal returns with the window open and the choices
// untouched. The removals are worked out from the ticks and mappings as they stand at this click;
// an empty text skips the second question.
void TRestoreWiz::OkButtonClick() {
    if (!platform::ShowCloseProgramsWarning(this, "restore"))
        return;
    // A restore replaces whole folders: the user sees what goes before it does.
    const std::string removals = RemovalsText(
        FindRestoreRemovals(RestoreRoots(), Mappings(), FStagingFolder),
        tr("the safety archive that is made in the backup folder before the restore begins").toStdString());
    if (!removals.empty() && platform::Interaction().ShowMessage(
                                 removals + "\n\n" + tr("Restore all the same?").toStdString(), "Confirm",
                                 platform::MessageIcon::Warning, platform::MessageButtons::OkCancel) != platform::mrOk)
        return;
    done(platform::mrOk);
}

void TRestoreWiz::HelpButtonClick() {
    platform::Interaction().ShowHelpTopic(kHelpContext);
}

// Esc, the Cancel button and closing the window all end here, so the caller gets mrCancel for each
// of them.
void TRestoreWiz::reject() {
    done(platform::mrCancel);
}

}  // namespace restore
