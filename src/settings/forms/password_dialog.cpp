/*
 * Shows the modal password prompts, laid out by hand in dialog units that follow the font.
 * BuildPrompt fills the form for both: RunPasswordDialog gives it a plain QDialog with one field,
 * RunNewPasswordDialog a TPwdForm, whose done() refuses OK while its two fields differ. The
 * caller's string supplies the initial text and receives the result, changing only on OK. After
 * exec() the text is taken out of the fields and the leftover copy wiped.
 */
#include "settings/forms/password_dialog.h"

#include "platform/forms/help_key.h"
#include "platform/help_topics.h"
#include "platform/user_interaction.h"
#include "platform/wipe_secret.h"
#include "settings/forms/secret_field.h"
#include "settings/password_prompts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace settings {

namespace {

constexpr int maxPasswordLength = 255;

QLabel* PlaceLabel(QDialog& form, const DialogUnits& units, const QString& text, int top) {
    auto* label = new QLabel(text, &form);
    label->setWordWrap(true);
    // A short text gets its own width; a longer one is held to 164 units and wraps, which
    // heightForWidth turns into a taller label.
    const int width = std::min(QFontMetrics(form.font()).horizontalAdvance(text), units.Across(164));
    label->setGeometry(units.Across(8), top, width, label->heightForWidth(width));
    return label;
}

QLineEdit* PlaceField(QDialog& form, const DialogUnits& units, const QLabel& label, const std::string& password) {
    auto* field = new QLineEdit(&form);
    field->setMaxLength(maxPasswordLength);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    field->setText(QString::fromStdString(password));
    // Selected so that typing replaces the old password instead of adding to it.
    field->selectAll();
    // Placed from the label's real height, so a wrapped label pushes the field down instead of
    // being covered.
    field->setGeometry(label.x(), label.y() + label.height() + 5, units.Across(164), field->sizeHint().height());
    return field;
}

// Lays out the prompt; returns the fields, the second only when verifying.
std::pair<QLineEdit*, QLineEdit*> BuildPrompt(QDialog& form, const std::string& password, bool verify) {
    const DialogUnits units = MeasureDialogUnits(form.font());
    form.setWindowTitle(TPwdForm::tr("Password"));
    platform::AddHelpKey(&form, platform::kPasswordTopic);
    const int clientWidth = units.Across(180);

    const QLabel* label = PlaceLabel(form, units, TPwdForm::tr("Enter password:"), units.Down(8));
    QLineEdit* first = PlaceField(form, units, *label, password);
    QLineEdit* second = nullptr;
    QLineEdit* last = first;
    if (verify) {
        // label->y() is the top margin, reused here as the gap between the first field and the
        // second label.
        const QLabel* verifyLabel =
            PlaceLabel(form, units, TPwdForm::tr("Verify password:"), first->y() + first->height() + label->y());
        second = PlaceField(form, units, *verifyLabel, password);
        last = second;
    }

    const int buttonsTop = last->y() + last->height() + 15;
    auto* okButton = new QPushButton(TPwdForm::tr("OK"), &form);
    okButton->setObjectName(QStringLiteral("OkButton"));
    okButton->setDefault(true);
    // With Cancel starting at 92, the pair spans 38 to 142 of 180 units, leaving 38 free on both
    // sides.
    okButton->setGeometry(units.Across(38), buttonsTop, units.Across(50), units.Down(14));
    // done() is virtual, so in a TPwdForm this click passes through the comparison of the two
    // fields.
    QObject::connect(okButton, &QPushButton::clicked, &form, [&form] { form.done(platform::mrOk); });

    auto* cancelButton = new QPushButton(TPwdForm::tr("Cancel"), &form);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    cancelButton->setAutoDefault(false);
    cancelButton->setGeometry(units.Across(92), buttonsTop, units.Across(50), units.Down(14));
    QObject::connect(cancelButton, &QPushButton::clicked, &form, [&form] { form.done(platform::mrCancel); });

    form.setFixedSize(clientWidth, cancelButton->y() + cancelButton->height() + 13);
    first->setFocus();
    return {first, second};
}

}  // namespace

int DialogUnits::Across(int n) const {
    // Dividing by 4.0 keeps the fraction for rounding: with x = 7, 50 units are 350 / 4 = 87.5,
    // hence 88 pixels.
    return static_cast<int>(std::lround(n * x / 4.0));
}

int DialogUnits::Down(int n) const {
    return static_cast<int>(std::lround(n * y / 8.0));
}

DialogUnits MeasureDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Whole-number division by the 52 letters: a total width of 338 gives 6, not 6.5.
    return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

TPwdForm::TPwdForm(QWidget* owner) : QDialog(owner) {}

void TPwdForm::done(int result) {
    // The pointers are null until RunNewPasswordDialog sets them, and Cancel skips the comparison.
    // Returning without QDialog::done keeps exec() running, with both fields emptied for another
    // try.
    if (result == platform::mrOk && PasswordEdit && VerifyEdit && PasswordEdit->text() != VerifyEdit->text()) {
        ShowErrorBox(tr("Invalid password!").toStdString());
        WipeSecretField(*PasswordEdit);
        WipeSecretField(*VerifyEdit);
        PasswordEdit->setFocus();
        return;
    }
    QDialog::done(result);
}

void TPwdForm::reject() {
    QDialog::done(platform::mrCancel);
}

bool RunPasswordDialog(QWidget* owner, std::string& password) {
    QDialog form(owner);
    const auto fields = BuildPrompt(form, password, false);
    const bool confirmed = form.exec() == platform::mrOk;
    // Taken out on cancel as well, so the field does not keep the text when the form is destroyed.
    std::string entered = TakeSecretText(*fields.first);
    // After the swap, entered holds the caller's old password, so the wipe below clears that one
    // on OK and the rejected text on cancel.
    if (confirmed)
        password.swap(entered);
    platform::WipeSecret(entered);
    return confirmed;
}

bool RunNewPasswordDialog(QWidget* owner, std::string& password) {
    TPwdForm form(owner);
    // The members must be set before exec(), or done() would accept two different texts.
    std::tie(form.PasswordEdit, form.VerifyEdit) = BuildPrompt(form, password, true);
    const bool confirmed = form.exec() == platform::mrOk;
    std::string entered = TakeSecretText(*form.PasswordEdit);
    // On OK this field equals the first one, so it is wiped without being read.
    WipeSecretField(*form.VerifyEdit);
    if (confirmed)
        password.swap(entered);
    platform::WipeSecret(entered);
    return confirmed;
}

}  // namespace settings
