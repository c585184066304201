/*
 * Builds the options dialog in code, fills it from the shared Options and writes it back on OK.
 * The constructor creates and connects the controls, and showEvent has FormShow load the current
 * values. After that the handlers change controls alone: Button4Click and Button5Click work on the
 * password held in the Password field, Button6Click and Button7Click on the folder. Button1Click
 * checks the folder before it touches Options, then takes the password out of the field, saves and
 * closes. Copies of the password are wiped as soon as they have served.
 */
#include "settings/forms/options_form.h"

#include "catalog/backup_folder.h"
#include "platform/file_system.h"
#include "platform/forms/help_key.h"
#include "platform/forms/pictures.h"
#include "platform/help_topics.h"
#include "platform/path_helpers.h"
#include "platform/secret_store.h"
#include "platform/user_interaction.h"
#include "platform/wipe_secret.h"
#include "settings/forms/secret_field.h"
#include "settings/options.h"
#include "settings/password_prompts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace settings {

namespace {

// Counts UTF-16 units, whereas Button1Click measures UTF-8 bytes: 200 letters "ä" fit the field
// and make 400 bytes there, so this limit does not replace that check.
constexpr int longestFieldText = 254;
constexpr int pictureSize = 32;

// Hands back the same pointer with its own type, so that it can be wrapped around a new
// expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A group as the dialog shows each: its picture at the left, its own
// controls in the middle, its buttons in a column at the right.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title, const QString& picture,
                     const std::vector<QWidget*>& controls, const std::vector<QPushButton*>& buttons) {
    auto* group = Named(new QGroupBox(title, parent), name);
    auto* row = new QHBoxLayout(group);

    auto* pictureLabel = new QLabel(group);
    pictureLabel->setFixedSize(pictureSize, pictureSize);
    // The size is in logical pixels; with the device ratio passed along, a screen at ratio 2 can
    // get 64 by 64 real ones.
    pictureLabel->setPixmap(platform::Picture(QStringLiteral("options/") + picture)
                                .pixmap(QSize(pictureSize, pictureSize), pictureLabel->devicePixelRatioF()));
    row->addWidget(pictureLabel, 0, Qt::AlignTop);

    auto* middle = new QVBoxLayout;
    for (QWidget* control : controls) {
        // The group becomes owner of the control and deletes it with itself. Radio buttons exclude
        // one another among those with the same parent, so this also keeps the three pairs
        // independent.
        control->setParent(group);
        middle->addWidget(control);
    }
    row->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    // Equal stretches above and below centre the buttons vertically in the group.
    right->addStretch(1);
    for (QPushButton* button : buttons) {
        button->setParent(group);
        right->addWidget(button);
    }
    right->addStretch(1);
    row->addLayout(right);
    return group;
}

// The button has no parent yet; the caller must give it one. In a dialog a push button is
// auto-default unless told otherwise, and the focused one would then take Enter away from OK.
QPushButton* MakeButton(const QString& caption, const char* name) {
    auto* button = Named(new QPushButton(caption), name);
    button->setAutoDefault(false);
    return button;
}

// The folder as it is stored: blanks and control characters gone at both
// ends, and then every trailing backslash.
std::string FolderToStore(const QString& text) {
    std::string folder = platform::Trim(text.toStdString());
    // The empty test must stay in front: back() on an empty string is undefined.
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

}  // namespace

// Creates the controls in a neutral state without reading Options; the stored values arrive with
// FormShow.
TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(tr("Options"));
    platform::AddHelpKey(this, platform::kOptionsTopic);

    PasswordProtect1 = Named(new QRadioButton(tr("Allow free access (no password protection)")), "PasswordProtect1");
    PasswordProtect = Named(new QRadioButton(tr("Protect the program with a password (see above)")), "PasswordProtect");
    Button8 = MakeButton(tr("Explain..."), "Button8");
    GroupBox1 = MakeGroup(this, "GroupBox1", tr(" Program Access "), QStringLiteral("access"),
                          {PasswordProtect1, PasswordProtect}, {Button8});

    Encrypt1 = Named(new QRadioButton(tr("Do not protect my backup files (no encryption)")), "Encrypt1");
    Encrypt = Named(new QRadioButton(tr("Protect my backup files with a password (see above)")), "Encrypt");
    Button9 = MakeButton(tr("Explain..."), "Button9");
    GroupBox3 =
        MakeGroup(this, "GroupBox3", tr(" Encryption "), QStringLiteral("encryption"), {Encrypt1, Encrypt}, {Button9});

    Decrypt1 = Named(new QRadioButton(tr("Always enter the password for decryption")), "Decrypt1");
    Decrypt = Named(new QRadioButton(tr("Remember the password for decryption (see above)")), "Decrypt");
    Button10 = MakeButton(tr("Explain..."), "Button10");
    GroupBox4 =
        MakeGroup(this, "GroupBox4", tr(" Decryption "), QStringLiteral("decryption"), {Decrypt1, Decrypt}, {Button10});

    Password = Named(new QLineEdit, "Password");
    // The field displays and holds the password but takes no typing; its text changes through
    // Button4Click, Button5Click and FormShow.
    Password->setEnabled(false);
    Password->setReadOnly(true);
    Password->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk, shown in place of the style's own password
    // character.
    Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Password->setMaxLength(longestFieldText);
    Panel2 = Named(new QLabel(tr("This is your password")), "Panel2");
    Button4 = MakeButton(tr("Change"), "Button4");
    Button5 = MakeButton(tr("Reset"), "Button5");
    GroupBox2 = MakeGroup(this, "GroupBox2", tr(" Password "), QStringLiteral("password"), {Password, Panel2},
                          {Button4, Button5});

    FolderPath = Named(new QLineEdit, "FolderPath");
    FolderPath->setMaxLength(longestFieldText);
    Panel3 = Named(new QLabel, "Panel3");
    Panel3->setWordWrap(true);
    Button6 = MakeButton(tr("Default"), "Button6");
    Button7 = MakeButton(tr("Browse"), "Button7");
    GroupBox5 = MakeGroup(this, "GroupBox5", tr(" Backup Folder "), QStringLiteral("folder"), {FolderPath, Panel3},
                          {Button6, Button7});

    // FormShow only ever switches to the second button of a pair, so the first must be checked
    // here for an option that is off.
    PasswordProtect1->setChecked(true);
    Encrypt1->setChecked(true);
    Decrypt1->setChecked(true);

    // One width for the buttons of every group, so that they line up.
    const std::vector<QPushButton*> groupButtons{Button8, Button9, Button10, Button4, Button5, Button6, Button7};
    // The widest hint wins: hints of 75, 88 and 80 give 88 for all, so a longer translated caption
    // widens the whole column.
    int buttonWidth = 0;
    for (QPushButton* button : groupButtons)
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    for (QPushButton* button : groupButtons)
        button->setFixedWidth(buttonWidth);

    Button1 = Named(new QPushButton(tr("&OK"), this), "Button1");
    Button1->setDefault(true);
    Button2 = MakeButton(tr("Cancel"), "Button2");
    Button3 = MakeButton(tr("Help"), "Button3");
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addStretch(1);
    for (QPushButton* button : {Button1, Button2, Button3}) {
        button->setParent(this);
        button->setFixedWidth(buttonWidth);
        bottomRow->addWidget(button);
    }

    auto* column = new QVBoxLayout(this);
    for (QGroupBox* group : {GroupBox1, GroupBox3, GroupBox4, GroupBox2, GroupBox5})
        column->addWidget(group);
    column->addLayout(bottomRow);
    // Keeps the dialog at its layout's size hint: it cannot be resized by hand, and it follows
    // when the contents need more room.
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &TOptionsForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOptionsForm::reject);
    for (QPushButton* helpButton : {Button3, Button8, Button9, Button10})
        connect(helpButton, &QPushButton::clicked, this, &TOptionsForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TOptionsForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TOptionsForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TOptionsForm::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TOptionsForm::Button7Click);
    // textChanged also fires for changes made by code, so Button6Click and Button7Click get the
    // note in Panel3 updated without calling anything.
    connect(FolderPath, &QLineEdit::textChanged, this, &TOptionsForm::FolderPathChange);
}

// Runs while the child field still exists; QWidget's destructor deletes it afterwards. This
// matters after a cancel, when the password is still in the field, since OK has already taken it
// out.
TOptionsForm::~TOptionsForm() {
    WipeSecretField(*Password);
}

// QDialog's own version would end with QDialog::Rejected; this one makes exec() answer mrCancel.
void TOptionsForm::reject() {
    done(platform::mrCancel);
}

void TOptionsForm::showEvent(QShowEvent* event) {
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Loading again then would throw away what the user has edited.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TOptionsForm::FormShow() {
    // Wiped before the new text is set, as a plain setText would release the old buffer with the
    // password still in it.
    WipeSecretField(*Password);
    Password->setText(QString::fromStdString(Options.Password));
    if (Options.PasswordProtect)
        PasswordProtect->setChecked(true);
    if (Options.EncryptBackups)
        Encrypt->setChecked(true);
    if (Options.RememberPassword)
        Decrypt->setChecked(true);
    FolderPath->setText(QString::fromStdString(Options.BackupFolder));
    // Called directly because setText emits no signal when the text stays the same: an empty
    // stored folder in the still empty field would leave Panel3 blank.
    FolderPathChange();
    UpdatePasswordControls();
}

// Access, encryption and decryption choices make sense only with a password, so they are disabled
// without one. Just the enabled state changes; the checked buttons stay checked and are there
// again once a password is set.
void TOptionsForm::UpdatePasswordControls() {
    const bool havePassword = !Password->text().isEmpty();
    for (QRadioButton* button : {PasswordProtect1, PasswordProtect, Encrypt1, Encrypt, Decrypt1, Decrypt})
        button->setEnabled(havePassword);
}

void TOptionsForm::FolderPathChange() {
    // Trimmed as in FolderToStore, so a field of blanks counts as no folder.
    const bool folderGiven = !platform::Trim(FolderPath->text().toStdString()).empty();
    Panel3->setText(folderGiven ? tr("Backups will be stored in the folder specified above")
                                : tr("Backups will be stored in user profile folders"));
    QFont font = Panel3->font();
    // Bold marks the case where no folder is given and the profile folders are used.
    font.setBold(!folderGiven);
    Panel3->setFont(font);
}

void TOptionsForm::Button1Click() {
    // Both folder checks below leave the dialog open with Options unchanged, so the user can
    // correct the path or still cancel.
    const std::string folder = FolderToStore(FolderPath->text());
    // The options file keeps the folder in a field of its own size: a longer
    // path would come back cut at the next start, naming another folder.
    if (folder.size() > OptionsTextLength) {
        ShowErrorBox(tr("The backup folder's path is too long: the options file keeps at most %1 bytes of it.")
                         .arg(OptionsTextLength)
                         .toStdString());
        FolderPath->setFocus();
        return;
    }
    // The root is set before the folder is looked for; one that is missing even then is reported
    // as impossible to create. An empty folder skips the test, since it stands for the user
    // profile folders.
    catalog::SetBackupRoot(folder);
    if (!folder.empty() && !platform::DirectoryExists(folder)) {
        // Options still holds the previous folder here, so the catalogue goes back to the root it
        // had.
        catalog::SetBackupRoot(Options.BackupFolder);
        ShowErrorBox(tr("Backup folder you entered could not be created!").toStdString());
        FolderPath->setFocus();
        return;
    }

    Options.BackupFolder = folder;
    // The old password is wiped in place first, because the assignment may release or swap its
    // buffer without clearing it.
    platform::WipeSecret(Options.Password);
    Options.Password = TakeSecretText(*Password);
    Options.PasswordProtect = PasswordProtect->isChecked();
    Options.EncryptBackups = Encrypt->isChecked();
    Options.RememberPassword = Decrypt->isChecked();
    // Must follow the assignment of Options.Password, whose new value it reads. The flag can stay
    // true but not become true: it survives if the password is still empty and Reset was not
    // pressed, and entering "abc" clears it.
    Options.PasswordUnavailable = Options.PasswordUnavailable && Options.Password.empty() && !passwordReset_;
    // The Options command proved the file writable before; what can still
    // fail is keeping the new password, and that must not pass unseen.
    if (!SaveOptions())
        ShowErrorBox(tr("The options could not be saved: check that \"%1\" and the folder \"%2\" can be written. "
                        "Until the program ends it works with the options as set.")
                         .arg(QString::fromStdString(OptionsFileName().string()),
                              QString::fromStdString(platform::UserConfigFolder().string()))
                         .toStdString());
    // Closes with mrOk even after a failed save, since the new options are already in force in
    // memory.
    done(platform::mrOk);
}

void TOptionsForm::Button3Click() {
    platform::Interaction().ShowHelpTopic(platform::kOptionsTopic);
}

void TOptionsForm::Button4Click() {
    // Works on a copy, so that cancelling the prompt leaves the field with its old password.
    std::string password = CopySecretText(*Password);
    if (InputNewPassword(this, password)) {
        WipeSecretField(*Password);
        Password->setText(QString::fromStdString(password));
        UpdatePasswordControls();
    }
    // Reached on both paths: the copy holds either the new password, by now in the field, or the
    // text of a prompt that was cancelled.
    platform::WipeSecret(password);
}

void TOptionsForm::Button5Click() {
    // Remembered for Button1Click, which then clears PasswordUnavailable if it was set. Options
    // itself keeps the old password until OK, so Cancel undoes the reset.
    passwordReset_ = true;
    WipeSecretField(*Password);
    UpdatePasswordControls();
}

void TOptionsForm::Button6Click() {
    FolderPath->clear();
}

void TOptionsForm::Button7Click() {
    // The picker opens at the folder in the field, or, while that names no
    // folder, where backups go now.
    std::string start = FolderToStore(FolderPath->text());
    // The typed path may be half finished, so it is used as the start only if it exists on disk.
    if (start.empty() || !platform::DirectoryExists(start))
        start = catalog::GetBackupFolder();
    // No value means nothing was chosen, and the field keeps its text.
    if (const auto chosen =
            platform::Interaction().BrowseForFolder(this, tr("Select folder for your backups").toStdString(), start))
        FolderPath->setText(QString::fromStdString(*chosen));
}

}  // namespace settings
