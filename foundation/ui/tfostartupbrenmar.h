#pragma once
// The start-up screen: a borderless 334 x 206 window with the logo, the product or project name
// with the build, a progress bar and the current start-up step.
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QProgressBar;

// A label that opens the firm's web site when clicked and lights up under the mouse.
class TLinkLabel : public QLabel
{
    Q_OBJECT
public:
    TLinkLabel(const QColor &normal, QWidget *parent = nullptr);

protected:
    void enterEvent(QEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void setTextColor(const QColor &c);
    QColor m_normal;
};

class TFoStartupBrenmar : public QWidget
{
    Q_OBJECT
public:
    explicit TFoStartupBrenmar(QWidget *parent = nullptr);
    QLabel *programLabel() const { return m_program; }
    QLabel *activityLabel() const { return m_activity; }
    QProgressBar *progressBar() const { return m_progress; }

    static QPixmap logo(const QSize &size);

private:
    QLabel *m_picture = nullptr;
    TLinkLabel *m_program = nullptr;
    TLinkLabel *m_activity = nullptr;
    QProgressBar *m_progress = nullptr;
};

// Module state of the start-up screen: created on first show, disabled unless
// "Programm"/"Showbootlogo" is set (the programs force it at start).
class StartupScreen
{
public:
    // Reads "Programm"/"Showbootlogo" (default false).
    void readSettings();
    void show(bool force);
    void activity(const QString &text);
    void close();

    bool disabled() const { return m_disabled; }
    TFoStartupBrenmar *form() const { return m_form; }
    QString activityText() const { return m_activity; }

private:
    void setBusyCursor();

    QPointer<TFoStartupBrenmar> m_form;
    QString m_activity;
    bool m_disabled = true;
    bool m_cursorSet = false;
};
