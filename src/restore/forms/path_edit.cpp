/*
 * Builds a fixed-size dialog with two drop-down lists and the buttons OK, Cancel and Help. The
 * lists start empty and are public, so the code that opens the dialog can fill them and read the
 * choice. A change of either list's index re-evaluates OK, and the dialog closes with the
 * platform's mrOk or mrCancel instead of Qt's own result codes.
 */
#include "restore/forms/path_edit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include "platform/forms/help_key.h"
#include "platform/help_topics.h"
#include "platform/user_interaction.h"

namespace restore {

namespace {

// Its own topic: how a saved identity is paired with one of this machine.
constexpr int kHelpContext = platform::kIdentityMappingTopic;

QComboBox* PlaceList(QGroupBox* box, const QString& name) {
    auto* list = new QComboBox(box);
    list->setObjectName(name);
    list->setEditable(false);
    // The width comes from the box, so the box needs its geometry first: a box 313 wide gives a
    // list of 289, set in by 12 on both sides.
    list->setGeometry(12, 24, box->width() - 24, list->sizeHint().height());
    return list;
}

// With a width of 75, the lefts 86, 166 and 246 leave gaps of 5, and the last button ends at 321,
// level with the right edge of the boxes (8 + 313).
QPushButton* PlaceButton(QDialog* form, const QString& caption, const QString& name, int left) {
    auto* button = new QPushButton(caption, form);
    button->setObjectName(name);
    button->setGeometry(left, 156, 75, 25);
    return button;
}

}  // namespace

TPathEdit::TPathEdit(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TPathEdit"));
    setWindowTitle(tr("Backup Path"));
    platform::AddHelpKey(this, kHelpContext);
    setFixedSize(329, 193);

    FromBox = new QGroupBox(tr(" From "), this);
    FromBox->setGeometry(8, 8, 313, 64);
    CbFrom = PlaceList(FromBox, QStringLiteral("CbFrom"));
    ToBox = new QGroupBox(tr(" To "), this);
    ToBox->setGeometry(8, 80, 313, 64);
    CbTo = PlaceList(ToBox, QStringLiteral("CbTo"));

    Button1 = PlaceButton(this, tr("&OK"), QStringLiteral("Button1"), 86);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(platform::mrOk); });
    Button2 = PlaceButton(this, tr("Cancel"), QStringLiteral("Button2"), 166);
    connect(Button2, &QPushButton::clicked, this, &TPathEdit::reject);
    Button3 = PlaceButton(this, tr("Help"), QStringLiteral("Button3"), 246);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    for (QComboBox* list : {CbFrom, CbTo})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { UpdateOkButton(); });
    // OK's first state has to be set by hand, as no index change has been signalled yet: both
    // lists are empty, at index -1, so it starts disabled.
    UpdateOkButton();
}

// QDialog also sends Esc and the window's close button here, so they end with the same code as
// Cancel.
void TPathEdit::reject() {
    done(platform::mrCancel);
}

void TPathEdit::UpdateOkButton() {
    Button1->setEnabled(CbFrom->currentIndex() >= 0 && CbTo->currentIndex() >= 0);
}

void TPathEdit::Button3Click() {
    platform::Interaction().ShowHelpTopic(kHelpContext);
}

}  // namespace restore
