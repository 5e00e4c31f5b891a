#pragma once
// The entry point for another program that wants a main window shown and brought to the front:
// a local socket "<runtime dir>/<program name>-<pid>.show". A connection that sends the line
// "1026" (optionally followed by a line with a caption filter) makes the server emit
// showRaiseRequested() when the window caption contains the filter (letter case ignored).
// The listening socket is non-blocking and every accept is tried, never waited for: a wake-up of
// the event loop with no connection behind it (a nested event loop may already have taken the
// connection) costs nothing, so no caller of the show socket can stall the window.
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

class ShowRaiseServer : public QObject
{
    Q_OBJECT
public:
    explicit ShowRaiseServer(QObject *parent = nullptr);
    ~ShowRaiseServer() override;

    // Listens for this process under the program name; false when the socket cannot be opened.
    bool listen(const QString &programName);
    void close();
    QString socketPath() const { return m_path; }
    // Supplies the current caption of the window for the filter; without it every request is taken.
    void setCaptionProvider(std::function<QString()> provider) { m_caption = std::move(provider); }

signals:
    void showRaiseRequested();

private:
    void onNewConnection();
    void take(int fd);
    void handle(const QByteArray &message);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_path;
    std::function<QString()> m_caption;
};
