#pragma once
// Change documentation: before parameters are sent or a run is started the operator may note why
// something was changed. The note goes into the test's comment and into a documentation row.
#include <QDialog>

class QEventLoop;
class QLineEdit;
class QPushButton;

struct TDokuAntwort {
    bool beantwortet = false; // OK
    bool abbruch = false; // "Aktion abbrechen"
    QString notiz; // trimmed
    int strang = 0, element = 0; // 0 when not a whole number
};

class TFoDoku : public QDialog
{
    Q_OBJECT
public:
    explicit TFoDoku(QWidget *parent = nullptr);

    // Asks for the note of an action for the test with that key. The program keeps working while
    // the question is open (timers, bench link); the operator's input goes to the question alone.
    // Returns when a button is pressed or the program ends.
    TDokuAntwort AskChangeNote(const QString &aktion, int key);

    QLineEdit *edDoku() const { return m_doku; }
    QLineEdit *edStrang() const { return m_strang; }
    QLineEdit *edElement() const { return m_element; }
    QPushButton *btnOk() const { return m_ok; }
    QPushButton *btnKeineDoku() const { return m_keine; }
    QPushButton *btnAbbrechen() const { return m_abbrechen; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void fertig(int ergebnis);

    QLineEdit *m_doku, *m_strang, *m_element;
    QPushButton *m_ok, *m_keine, *m_abbrechen;
    int m_letzterKey = -1;
    int m_ergebnis = -1; // -1 open, 0 "keine Doku", 1 OK, 2 abort
    QEventLoop *m_warten = nullptr;
};
