/*
 * Builds a modal dialog with a picture on the left and a heading, a text and a Next button on the
 * right, and reports whether it was left through that button. The constructor leaves the
 * %OPERATION% marks in Label2; SetOperation fills them in and has the label measured again.
 * ShowCloseProgramsWarning runs these steps in order and then blocks in exec() until the dialog
 * ends.
 */
#include "platform/forms/info_form.h"

#include "platform/forms/help_key.h"
#include "platform/forms/picture_box.h"
#include "platform/help_topics.h"
#include "platform/user_interaction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {

namespace {
// The words the wizards name their operations by, put into the text in the
// window's language.
[[maybe_unused]] const char* const kOperationWords[] = {QT_TRANSLATE_NOOP("platform::TInfoForm", "backup"),
                                                        QT_TRANSLATE_NOOP("platform::TInfoForm", "restore")};
constexpr int kWarningPictureSize = 121;
constexpr int kTextWidth = 393;
constexpr int kTextHeight = 71;

// The text keeps its width; a desktop font larger than the one the box was
// drawn for gets the lines it needs instead of losing its end.
void FitTextHeight(QLabel* label) {
    // A text that needs 60 pixels still gets 71, one that needs 90 gets 90.
    label->setFixedHeight(std::max(kTextHeight, label->heightForWidth(kTextWidth)));
}
}  // namespace

TInfoForm::TInfoForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(tr("Attention!!! This is important!!!"));
    AddHelpKey(this, kCloseProgramsTopic);

    Image1 = new PictureBox(QStringLiteral("warning"), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kWarningPictureSize, kWarningPictureSize);

    Label1 = new QLabel(tr("Close all windows and programs before you start!"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont headingFont = Label1->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(16);
    Label1->setFont(headingFont);
    QPalette headingPalette = Label1->palette();
    headingPalette.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(headingPalette);

    Label2 =
        new QLabel(tr("To carry out the %OPERATION% operation properly, close all windows and end the work of other "
                      "programs, because while the %OPERATION% runs an open window or a running program may be out of "
                      "reach of the %OPERATION%, and that may make the %OPERATION% process fail."),
                   this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont textFont = Label2->font();
    textFont.setBold(true);
    Label2->setFont(textFont);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFixedWidth(kTextWidth);
    // Measured only now because the height depends on the bold font and the word wrap set above.
    FitTextHeight(Label2);

    Button1 = new QPushButton(tr("Next"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    // done() ends exec() with mrOk as its result, the value ShowCloseProgramsWarning compares
    // with.
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });

    auto* text = new QVBoxLayout;
    text->addWidget(Label1);
    text->addWidget(Label2);
    text->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    text->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    layout->addWidget(Image1, 0, Qt::AlignTop);
    layout->addLayout(text);
    // Ties the window to its layout's size hint, so it grows by itself when SetOperation makes
    // Label2 taller, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TInfoForm::SetOperation(const std::string& operation) {
    // The marks are replaced in the text already translated, so a translation must keep
    // %OPERATION% as it stands. The first call uses the marks up; a second call with another word
    // changes nothing.
    Label2->setText(Label2->text().replace(QStringLiteral("%OPERATION%"), tr(operation.c_str())));
    FitTextHeight(Label2);
}

bool ShowCloseProgramsWarning(QWidget* owner, const std::string& operation) {
    TInfoForm form(owner);
    form.SetOperation(operation);
    return form.exec() == mrOk;
}

}  // namespace platform
