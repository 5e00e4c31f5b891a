#pragma once
// The modal question and notice dialog: "Frage" with "&Ja"/"&Nein", "Hinweis" with "&Weiter".
// Texts use "<BR>" (or line breaks) for new lines; everything else is shown as plain text.
#include <QDialog>

class QLabel;
class QPushButton;

class TFoEingabe : public QDialog
{
    Q_OBJECT
public:
    explicit TFoEingabe(QWidget *parent = nullptr);
    ~TFoEingabe() override;

    // The dialog that is open right now (nullptr when none).
    static TFoEingabe *current();
    // True while a question or notice is shown.
    static bool dialogOpen();

    // Modal question; true only when answered "Ja". defaultYes false: "Nein" is the default
    // button and has the focus, so Enter answers "Nein".
    static bool askYesNo(const QString &text, bool defaultYes = true);
    // Modal notice with the single button "&Weiter".
    static void showNotice(const QString &text);

    // The label's HTML for a text: line breaks and "<BR>" become "<br>", the rest is escaped.
    static QString labelHtml(const QString &text);

    QLabel *label() const { return m_label; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *escButton() const { return m_esc; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fitToText();
    int run();

    QLabel *m_label = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_esc = nullptr;
    bool m_sized = false;
};
