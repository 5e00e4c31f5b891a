/*
 * Builds a frameless, always-on-top red dialog that asks whether recording may start while
 * supervision is off. The constructor lays out the test number, a yellow warning and the question,
 * and adds "Ja" and "Nein" wired to accept and reject. fragen creates the dialog on its stack,
 * runs it modally and logs the question and the answer to the program log.
 */
#include "startbestaetigung.h"

#include "korvlib_logging.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TStartbestaetigung::TStartbestaetigung(const QString &versuchsnr, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FoStartOhneLimits"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 0, 0));
    setPalette(p);
    auto *v = new QVBoxLayout(this);
    auto *oben = new QLabel(QStringLiteral("Versuch     ") + versuchsnr, this);
    oben->setObjectName(QStringLiteral("Panel_Versuch"));
    QFont of = oben->font();
    of.setPointSize(16);
    of.setBold(true);
    oben->setFont(of);
    oben->setAlignment(Qt::AlignCenter);
    v->addWidget(oben);
    // Adds one centred label in the given size, colour and weight below the previous ones, so the
    // lines stack in call order.
    auto text = [this, v](const QString &t, int groesse, const QColor &farbe, bool fett) {
        auto *l = new QLabel(t, this);
        QFont f = l->font();
        f.setPointSize(groesse);
        f.setBold(fett);
        l->setFont(f);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, farbe);
        l->setPalette(lp);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
    };
    text(QStringLiteral("Achtung!"), 28, QColor(255, 255, 0), true);
    text(QStringLiteral("Versuchsüberwachung inaktiv!"), 28, QColor(255, 255, 0), true);
    text(QStringLiteral("Soll die Versuchsaufzeichnung mit"), 16, Qt::black, false);
    text(QStringLiteral("deaktivierter Überwachung gestartet werden?"), 16, Qt::black, false);
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    m_ja = new QPushButton(QStringLiteral("Ja"), this);
    m_ja->setObjectName(QStringLiteral("BtnJa"));
    m_nein = new QPushButton(QStringLiteral("Nein"), this);
    m_nein->setObjectName(QStringLiteral("BtnNein"));
    for (QPushButton *b : { m_ja, m_nein }) {
        b->setMinimumSize(120, 36);
        h->addWidget(b);
    }
    // "Nein" is both the default button and focused, so pressing Enter refuses the start; only an
    // explicit click on "Ja" accepts.
    m_nein->setDefault(true);
    m_nein->setFocus();
    h->addStretch(1);
    v->addLayout(h);
    connect(m_ja, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_nein, &QPushButton::clicked, this, &QDialog::reject);
    // As wide as the work area, a third of its height, centred vertically.
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        setGeometry(r.x(), r.y() + r.height() / 3, r.width(), r.height() / 3);
    }
}

bool TStartbestaetigung::fragen(const QString &versuchsnr, QWidget *parent)
{
    TStartbestaetigung d(versuchsnr, parent);
    WriteProgramLog(6, QStringLiteral("Versuchsüberwachung inaktiv: Start bestätigen?"));
    // exec blocks until a button is pressed or the dialog is rejected, for instance with Escape,
    // which also counts as "Nein".
    const bool ja = d.exec() == QDialog::Accepted;
    WriteProgramLog(6, ja ? QStringLiteral("Start bestätigt: Ja") : QStringLiteral("Start bestätigt: Nein"));
    d.hide();
    return ja;
}
