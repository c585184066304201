#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace restore {

// The dialog that adds an identity mapping: a saved identity from CbFrom goes
// into a present identity from CbTo. OK stays disabled while either list has
// nothing chosen, so a mapping always names both sides.
class TPathEdit : public QDialog {
    Q_OBJECT
public:
    explicit TPathEdit(QWidget* owner);

    QGroupBox* FromBox = nullptr;
    QComboBox* CbFrom = nullptr;
    QGroupBox* ToBox = nullptr;
    QComboBox* CbTo = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    void reject() override;

private:
    void UpdateOkButton();
    void Button3Click();
};

}  // namespace restore
