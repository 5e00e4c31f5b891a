#pragma once
// The message window "Meldung": errors, notices and the system notice, non-modal, hiding itself
// after "Fehlermeldezeit" ms. One process-wide instance (see WidgetPrompt).
#include <QColor>
#include <QTimer>
#include <QWidget>

class QLabel;

// Header with a horizontal two-colour gradient and a caption.
class TGradientPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TGradientPanel(QWidget *parent = nullptr);
    void setGradient(const QColor &from, const QColor &to);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QColor startColor() const { return m_from; }
    QColor endColor() const { return m_to; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_from, m_to;
    QString m_text;
};

struct TFoMsgSettings {
    int fehlermeldezeit = 2000; // ms until an error or notice hides itself
    int x = 0, y = 0; // fixed left/top for placement type 0 (0 = not fixed)
    int x1 = 0; // left for placement type 1
    int x2 = 0; // left for placement type 2
};

class TFoMsg : public QWidget
{
    Q_OBJECT
public:
    explicit TFoMsg(const TFoMsgSettings &settings, QWidget *parent = nullptr);
    // Reads "Fehlermeldezeit", "FehlerAnzeige_X", "FehlerAnzeige_Y", "FehlerAnzeige_X1",
    // "FehlerAnzeige_X2" of section "programm".
    static TFoMsgSettings readSettings();

    void showError(const QString &text, int placement, bool keep);
    void showInfo(const QString &text, bool stayOnTop, int placement);
    void showSysInfo(const QString &text);
    void hideMsg();
    void place(int placement);

    // State, for the programs' own checks and the tests.
    QString headerText() const;
    QString messageText() const;
    QColor messageColor() const;
    int imageIndex() const { return m_image; }
    QString pendingSysInfo() const { return m_pendingSysInfo; }
    bool hideTimerActive() const { return m_hideTimer.isActive(); }
    TGradientPanel *header() const { return m_header; }
    const TFoMsgSettings &settings() const { return m_settings; }

protected:
    void mousePressEvent(QMouseEvent *) override;
    void closeEvent(QCloseEvent *) override;

private:
    void present(int image, const QString &header, const QColor &from, const QColor &to, const QString &text,
        const QColor &textColor);
    void onHideTimer();
    static QPixmap picture(int index);

    TFoMsgSettings m_settings;
    TGradientPanel *m_header = nullptr;
    QLabel *m_bild = nullptr;
    QLabel *m_msgLabel = nullptr;
    QTimer m_hideTimer;
    QString m_pendingSysInfo;
    int m_image = 0;
};
