/*
 * Builds the main window and routes its list events. The constructor creates the panels, places
 * them in layouts, and then adds the status bar, actions, menus and tool buttons, in an order that
 * lets later steps use what earlier ones made. A change of the current row leads to ShowDetails, a
 * double click triggers RestoreAction, and inserted or removed rows lead to UpdateTipPanel. An
 * event filter catches the resizing of the list's panel, to lay out the tips, and mouse releases
 * on the list, to reselect the focused row.
 */
#include "app/forms/main_form.h"

#include "app/forms/click_label.h"
#include "app/forms/details_view.h"
#include "app/forms/status_panel.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/pictures.h"
#include "platform/forms/small_images.h"
#include "platform/user_interaction.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr int titlePanelHeight = 54;
constexpr int titleImageSize = 32;
constexpr int toolPanelWidth = 144;
constexpr int catalogueSizeColumnWidth = 100;
constexpr int archivePicture = 1;
const QColor titleColour(32, 143, 255);
const QColor tipColour(0, 128, 192);

// Layouts take margins and spacing from the style, so both are zeroed to let the panels touch.
// Constructing the layout with an owner installs it there, and a widget can hold only one layout,
// so call this once per widget.
QVBoxLayout* BareColumn(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// A panel painted in the window colour of lists, as the catalogue is.
void PaintAsList(QWidget* panel) {
    // A child widget normally lets its parent's background show through. Filling it makes the tip
    // panel opaque, so that it hides the list it lies over.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    panel->setPalette(palette);
}

}  // namespace

// The base class is initialised before the members, so the two texts are copied out of record
// before it is moved into Record.
TArchiveItem::TArchiveItem(TArchiveRecord record, std::uint32_t key)
    : QTreeWidgetItem(QStringList{record.Caption, record.SizeText}), Record(std::move(record)), Key(key) {
    setIcon(0, platform::SmallImage(archivePicture));
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowIcon(platform::Picture(QStringLiteral("title/program")));

    MP = new QWidget(this);
    MP->setObjectName(QStringLiteral("MP"));
    setCentralWidget(MP);

    CreateTitlePanel();
    CreateInfoPanel();
    ToolPanel = new QWidget(MP);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanel->setFixedWidth(toolPanelWidth);

    QVBoxLayout* window = BareColumn(MP);
    window->addWidget(TitlePanel);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Only InfoPanel stretches: in a window 600 wide, ToolPanel keeps its 144 and InfoPanel gets
    // 456.
    body->addWidget(InfoPanel, 1);
    body->addWidget(ToolPanel);
    window->addLayout(body, 1);

    CreateStatusBar();
    CreateActions();
    // Needs both ends to exist: the list comes from CreateInfoPanel and the action from
    // CreateActions, so this cannot move above either call.
    connect(ListView, &QTreeWidget::itemDoubleClicked, RestoreAction, &QAction::trigger);
    CreateMenus();
    CreateToolButtons();
}

void TMainForm::CreateTitlePanel() {
    TitlePanel = new QWidget(MP);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setFixedHeight(titlePanelHeight);
    Image1 = new platform::PictureBox(QStringLiteral("title/background"), TitlePanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    BareColumn(TitlePanel)->addWidget(Image1);

    // Only the background picture is in the layout and fills the panel. This picture and the label
    // are created after it and left out of the layout, so they lie on top of it.
    TitleImage = new platform::PictureBox(QStringLiteral("title/program"), TitlePanel);
    TitleImage->setObjectName(QStringLiteral("TitleImage"));
    TitleImage->setFixedSize(titleImageSize, titleImageSize);

    TitleLabel = new QLabel(TitlePanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont titleFont = TitleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(24);
    TitleLabel->setFont(titleFont);
    QPalette titlePalette = TitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, titleColour);
    TitleLabel->setPalette(titlePalette);
    TitleLabel->setAttribute(Qt::WA_TranslucentBackground);
}

void TMainForm::CreateInfoPanel() {
    InfoPanel = new QWidget(MP);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    LvPanel = new QWidget(InfoPanel);
    LvPanel->setObjectName(QStringLiteral("LvPanel"));
    PaintAsList(LvPanel);

    ListView = new QTreeWidget(LvPanel);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setFrameShape(QFrame::NoFrame);
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setItemsExpandable(false);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setHeaderLabels({tr("Backup"), tr("Size")});
    ListView->header()->setSectionsClickable(false);
    ListView->header()->setSectionsMovable(false);
    // A stretched last section would override the fixed size column. With it off, the first column
    // takes the rest: a header 456 wide gives it 356 beside the 100 for the size.
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListView->header()->resizeSection(1, catalogueSizeColumnWidth);
    ListView->setToolTip(tr("The latest backup file is the first in the list"));
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a scrolling view arrive at its viewport, so a filter on the list itself
    // would miss the clicks.
    ListView->viewport()->installEventFilter(this);
    // The selection stays as plain to see when the list is not focused.
    QPalette listPalette = ListView->palette();
    listPalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         listPalette.color(QPalette::Active, QPalette::Highlight));
    listPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         listPalette.color(QPalette::Active, QPalette::HighlightedText));
    ListView->setPalette(listPalette);
    BareColumn(LvPanel)->addWidget(ListView);

    // The current item is null when no row is current, as after the last one is removed, so
    // ShowDetails must accept null.
    connect(ListView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ShowDetails(current); });
    connect(ListView, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // The focused row is selected again before the menu opens, so the menu does not appear
        // over a list with nothing selected.
        ReselectFocused();
        // The point is in viewport coordinates, so the viewport has to map it. PopupMenu is read
        // when the request comes, which lets this connection be made before the menus are created.
        PopupMenu->popup(ListView->viewport()->mapToGlobal(point));
    });
    // Both signals come after the model has changed, so the slot sees the new row count.
    // QTreeWidget::clear() resets the model instead and sends neither.
    connect(ListView->model(), &QAbstractItemModel::rowsRemoved, this, &TMainForm::UpdateTipPanel);
    connect(ListView->model(), &QAbstractItemModel::rowsInserted, this, &TMainForm::UpdateTipPanel);

    CreateTipPanel();
    // Installed after the tips exist, because the filter answers a resize of LvPanel by laying
    // them out.
    LvPanel->installEventFilter(this);
    CreateDetailsPanel();
    QVBoxLayout* column = BareColumn(InfoPanel);
    column->addWidget(LvPanel, 1);
    column->addWidget(DetailsPanel);
}

void TMainForm::CreateTipPanel() {
    TipPanel = new QWidget(LvPanel);
    TipPanel->setObjectName(QStringLiteral("TipPanel"));
    PaintAsList(TipPanel);
    // Each row holds the address of the member that receives its label, so the loop below can fill
    // Label1 to Label4. QT_TR_NOOP only marks the text for translation; tr(tip.text) looks it up
    // when the label is made.
    const struct {
        TClickLabel** label;
        const char* name;
        const char* picture;
        const char* text;
    } tips[] = {
        {&Label1, "Label1", "tips/backup",
         QT_TR_NOOP("Use the Create button to make a new backup file. The button opens the Backup Wizard, and "
                    "everything needed is put into the backup file.")},
        {&Label2, "Label2", "tips/restore",
         QT_TR_NOOP("Use the Restore button to restore data from a backup file. The button opens the Restore Wizard, "
                    "which helps you bring the data back from the backup file.")},
        {&Label3, "Label3", "tips/options",
         QT_TR_NOOP("To encrypt the backup files or protect them with a password, use the Options button. In the "
                    "Options enter a password and choose how it protects them.")},
        {&Label4, "Label4", "tips/help",
         QT_TR_NOOP("For help or explanations, press F1 on the keyboard. Choose Help Contents to read what the help "
                    "holds. Visit the program's website for online support.")},
    };
    // The bound must match the number of rows in tips and fit within tipPictures_.
    for (int index = 0; index < 4; ++index) {
        const auto& tip = tips[index];
        tipPictures_[index] = new platform::PictureBox(QString::fromLatin1(tip.picture), TipPanel);
        tipPictures_[index]->setFixedSize(titleImageSize, titleImageSize);
        auto* label = new TClickLabel(tr(tip.text), TipPanel);
        label->setObjectName(QString::fromLatin1(tip.name));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setToolTip(tr("Click for more information"));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tipColour);
        label->setPalette(palette);
        *tip.label = label;
    }
    connect(Label1, &TClickLabel::Clicked, this, &TMainForm::HelpActionExecute);
    connect(Label2, &TClickLabel::Clicked, this, &TMainForm::HelpActionExecute);
    // The lambda uses nothing of the form; passing this as context ends the connection when the
    // form is destroyed.
    connect(Label3, &TClickLabel::Clicked, this, [] { platform::Interaction().ShowHelpTopic(6); });
    connect(Label4, &TClickLabel::Clicked, this, &TMainForm::ContentesActionExecute);
    // TipPanel shares LvPanel with the list but is not in its layout, so the two overlap and the
    // tips must be kept on top.
    TipPanel->raise();
}

void TMainForm::CreateDetailsPanel() {
    DetailsPanel = new QWidget(InfoPanel);
    DetailsPanel->setObjectName(QStringLiteral("DetailsPanel"));
    // Only shows: never focused, never clicked.
    DetailsPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mouse attribute set above covers the children too, so the header and the details let
    // clicks through without settings of their own.
    DetailsPanel->setFocusPolicy(Qt::NoFocus);

    Header = new QHeaderView(Qt::Horizontal, DetailsPanel);
    Header->setObjectName(QStringLiteral("Header"));
    // A header view takes its sections from a model, so this one has no rows and a single column
    // just to carry the title. The view does not own its model; making Header the parent frees it.
    auto* headerModel = new QStandardItemModel(0, 1, Header);
    headerModel->setHorizontalHeaderLabels({tr("Details:")});
    Header->setModel(headerModel);
    Header->setStretchLastSection(true);
    Header->setSectionsClickable(false);
    Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Details = new TDetailsView(DetailsPanel);
    Details->setObjectName(QStringLiteral("Details"));
    QVBoxLayout* column = BareColumn(DetailsPanel);
    column->addWidget(Header);
    column->addWidget(Details, 1);
}

void TMainForm::CreateStatusBar() {
    StatusPanel = new TStatusPanel(statusBar());
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(StatusPanel);
}

void TMainForm::Activate() {
    // Brings a minimised window back, which raise() alone would not do; it also ends a maximised
    // state.
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::ExitActionExecute() {
    // Goes through the window's close event, so a handler there can still refuse.
    close();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees an event before the widget does, but by the time a resize arrives the panel
    // already has its new size, so the tips can be laid out at once.
    if (watched == LvPanel && event->type() == QEvent::Resize)
        LayOutTips();
    else if (watched == ListView->viewport() && event->type() == QEvent::MouseButtonRelease)
        // After the list has handled the click, which may have cleared it.
        QMetaObject::invokeMethod(this, &TMainForm::ReselectFocused, Qt::QueuedConnection);
    // The base version lets the event go on, so the panel and the list still handle it themselves.
    // Returning true here would swallow it.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace app
