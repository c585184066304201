/*
 * Shows the program's name, version and contact links in a dialog of fixed size. The constructor
 * creates the widgets at design positions with the values still empty; FormShow then fills them
 * from ProgramInfo, measures them and sizes the window to fit. The link handlers open whatever
 * text their labels hold, so they depend on FormShow having run.
 */
#include "app/forms/about_box.h"

#include "app/forms/click_label.h"
#include "app/program_info.h"
#include "platform/forms/help_key.h"
#include "platform/forms/picture_box.h"
#include "platform/help_topics.h"
#include "platform/user_interaction.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr int margin = 8;
constexpr int valueLeft = 88;
constexpr int iconSize = 32;
// With a left margin of 8, a caption of 73 ends at 81 and leaves a gap of 7 before the values at
// 88. FormShow keeps that gap when it widens the captions.
constexpr int captionDesignWidth = 73;
const QColor titleColour(0, 128, 0);
const QColor captionColour(128, 0, 0);

QLabel* BoldLabel(QWidget* parent, const char* name, int left, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->move(left, top);
    return label;
}

void Colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int top) {
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(QString::fromLatin1(name));
    caption->setGeometry(margin, top, captionDesignWidth, 18);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Colour(caption, captionColour);
    return caption;
}

// The label starts with no text, and FormShow supplies it. A free function has no tr of its own,
// so the tooltip borrows TAboutBox's, which also places it in that class's translation context.
TClickLabel* Link(QWidget* parent, const char* name, int top) {
    auto* link = new TClickLabel(QString(), parent);
    link->setObjectName(QString::fromLatin1(name));
    link->move(valueLeft, top);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    Colour(link, Qt::blue);
    link->setToolTip(TAboutBox::tr("Click here"));
    return link;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(margin, margin, 73, 73);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(2);
    Image1 = new platform::PictureBox(QStringLiteral("title/program"), Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(iconSize, iconSize);

    Title = BoldLabel(Panel1, "Title", valueLeft, 8);
    // Taken from the label's own font, so the bold set by BoldLabel is kept when the size changes.
    QFont titleFont = Title->font();
    titleFont.setPixelSize(16);
    Title->setFont(titleFont);
    Colour(Title, titleColour);
    Version = BoldLabel(Panel1, "Version", valueLeft, 40);
    VersionDate = BoldLabel(Panel1, "VersionDate", valueLeft, 64);

    Panel4 = Caption(Panel1, "Panel4", tr("Support :"), 116);
    Email = Link(Panel1, "Email", 118);
    Panel5 = Caption(Panel1, "Panel5", tr("Website :"), 136);
    Home = Link(Panel1, "Home", 138);
    connect(Email, &TClickLabel::Clicked, this, &TAboutBox::EmailClick);
    connect(Home, &TClickLabel::Clicked, this, &TAboutBox::HomeClick);

    Button1 = new QPushButton(tr("&OK"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(margin, 208, 89, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TAboutBox::Button1Click);

    // Ok is the cancel button too: Escape closes the box as Ok does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, Button1, &QPushButton::click);
    platform::AddHelpKey(this, platform::kAboutTopic);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // the values are filled and the window sized only when the program itself shows the box.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TAboutBox::FormShow() {
    Title->setText(QString::fromStdString(ProgramInfo.PROGNAME));
    Version->setText(tr("Version : %1").arg(QString::fromStdString(ProgramInfo.VERSION)));
    VersionDate->setText(QString::fromStdString(ProgramInfo.VERSIONDATE));
    Email->setText(QString::fromStdString(ProgramInfo.EMAIL));
    Home->setText(QString::fromStdString(ProgramInfo.PROGPAGE));
    // No layout manages these labels, so each keeps its old size until adjustSize fits it to the
    // new text. The casts give the braced list a single element type.
    for (QLabel* label : {Title, Version, VersionDate, static_cast<QLabel*>(Email), static_cast<QLabel*>(Home)})
        label->adjustSize();
    // A desktop font wider than the design's widens the captions and moves
    // the links right, so that no caption loses its first letters.
    const int captionWidth = std::max({captionDesignWidth, Panel4->sizeHint().width(), Panel5->sizeHint().width()});
    for (QLabel* caption : {Panel4, Panel5})
        caption->setFixedWidth(captionWidth);
    // The links move by as much as the captions grew: captions of 90 put them at 88 + 90 - 73 =
    // 105.
    const int linkLeft = valueLeft + captionWidth - captionDesignWidth;
    Email->move(linkLeft, Email->y());
    Home->move(linkLeft, Home->y());

    // Every value, not only the two longest as a rule, is kept whole.
    int widest = 0;
    for (QLabel* label : {Title, Version, VersionDate, static_cast<QLabel*>(Email), static_cast<QLabel*>(Home)})
        widest = std::max(widest, label->width());
    // Must follow the move of the links: Home's left edge is then at or beyond that of the other
    // values, so the widest value fits wherever it stands. With a widest value of 200 and Home at
    // 105 the width is 313.
    const int width = widest + Home->x() + margin;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the button covers rows
    // 208 to 232, so the height is 232 + 1 + 8 = 241.
    Panel1->resize(width, Button1->geometry().bottom() + 1 + margin);
    setFixedSize(Panel1->size());

    // Centres the picture in its frame, dropping the half pixel: (73 - 32) / 2 = 20.5 becomes 20.
    Image1->move(static_cast<int>(std::trunc((Panel2->width() - Image1->width()) / 2.0)),
                 static_cast<int>(std::trunc((Panel2->height() - Image1->height()) / 2.0)));

    raise();
    activateWindow();
}

void TAboutBox::EmailClick() {
    // Only a value with an '@' gets the mailto: scheme; without one it is opened as it stands, so
    // a web address works here too.
    const std::string address = Email->text().toStdString();
    platform::Interaction().ShellOpen(address.find('@') != std::string::npos ? "mailto:" + address : address);
}

void TAboutBox::HomeClick() {
    platform::Interaction().ShellOpen(Home->text().toStdString());
}

void TAboutBox::Button1Click() {
    done(platform::mrOk);
}

void ShowAboutBox() {
    TAboutBox box;
    box.exec();
}

}  // namespace app
