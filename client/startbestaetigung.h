#pragma once
// Confirmation before recording starts while the test's supervision is off: a red window across
// the screen that cannot be overlooked; "Nein" is the default.
#include <QDialog>

class QPushButton;

class TStartbestaetigung : public QDialog
{
    Q_OBJECT
public:
    TStartbestaetigung(const QString &versuchsnr, QWidget *parent = nullptr);
    // Shows the window modally; true for "Ja".
    static bool fragen(const QString &versuchsnr, QWidget *parent);
    QPushButton *btnJa() const { return m_ja; }
    QPushButton *btnNein() const { return m_nein; }

private:
    QPushButton *m_ja, *m_nein;
};
