/*
 * Lays out an A4 PDF report from top to bottom. Each block method measures its height in 600 dpi
 * page pixels, starts a new page when the block would cross the bottom margin, draws at the
 * running position m_y and moves it down. NeueSeite draws the finished page's footer before
 * starting the next page, and Beenden draws the last footer and ends painting, so it comes once,
 * after all blocks. The drawing methods return at once when ok() is false. Free helpers supply
 * report colours, number text and preset Qwt plots and curves.
 */
#include "berichtseiten.h"

#include "zahlformat.h"
#include "zahlskala.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_renderer.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int Aufloesung = 600; // dpi of the page coordinates
constexpr double RandLinks = 20, RandRechts = 15, RandOben = 15, RandUnten = 20; // mm
constexpr double Zellrand = 1.2; // mm inside a table cell
} // namespace

TBerichtSeiten::TBerichtSeiten(
    QIODevice *ziel, const QString &titel, const QString &versuchsnr, const QDateTime &erstellt)
    : m_titel(titel)
    , m_versuchsnr(versuchsnr)
    , m_erstellt(erstellt)
{
    // The page layout has zero margins; the report keeps its own margins in m_links, m_oben,
    // m_breite and m_unten.
    m_writer = std::make_unique<QPdfWriter>(ziel);
    m_writer->setResolution(Aufloesung);
    m_writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    m_writer->setTitle(titel + QStringLiteral(" ") + versuchsnr);
    m_writer->setCreator(QStringLiteral("Velka"));
    auto painter = std::make_unique<QPainter>();
    // m_painter is set only after begin succeeds, so a failed begin leaves it empty and the fonts
    // and margins unset.
    if (!painter->begin(m_writer.get()))
        return;
    m_painter = std::move(painter);
    const QString familie = QStringLiteral("DejaVu Sans");
    m_text = QFont(familie, 9);
    m_fett = m_text;
    m_fett.setBold(true);
    m_klein = QFont(familie, 7);
    m_ueber = QFont(familie, 13, QFont::Bold);
    m_unter = QFont(familie, 10, QFont::Bold);
    m_gross = QFont(familie, 20, QFont::Bold);
    // At 600 dpi the 210 mm A4 width is about 4961 pixels; less about 472 and 354 for the side
    // margins, m_breite is about 4134.
    const QRect seite = m_writer->pageLayout().fullRectPixels(Aufloesung);
    m_links = mm(RandLinks);
    m_oben = mm(RandOben);
    m_breite = seite.width() - mm(RandLinks) - mm(RandRechts);
    m_unten = seite.height() - mm(RandUnten);
    m_y = m_oben;
}

TBerichtSeiten::~TBerichtSeiten()
{
    // An unfinished report is ended here so the painter is not destroyed while active; its last
    // footer is then not drawn.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

// Millimetres to page pixels: 25.4 mm gives 600.
double TBerichtSeiten::mm(double v) const { return v * Aufloesung / 25.4; }

double TBerichtSeiten::TextBreite() const { return m_breite; }

double TBerichtSeiten::zeilenHoehe(const QFont &f) const
{
    // Measured against the writer, so the metrics belong to the 600 dpi page and not to the
    // screen.
    return QFontMetricsF(f, m_writer.get()).lineSpacing();
}

void TBerichtSeiten::fusszeile()
{
    QPainter &p = *m_painter;
    p.save();
    p.setFont(m_klein);
    p.setPen(QPen(Qt::darkGray, mm(0.2)));
    // The footer lies 4 mm below m_unten, inside the 20 mm bottom margin.
    const double y = m_unten + mm(4);
    p.drawLine(QPointF(m_links, y), QPointF(m_links + m_breite, y));
    const QRectF zeile(m_links, y + mm(1), m_breite, zeilenHoehe(m_klein) * 1.2);
    p.setPen(Qt::black);
    p.drawText(zeile, Qt::AlignLeft | Qt::AlignTop, m_titel + QStringLiteral(" – Versuch ") + m_versuchsnr);
    p.drawText(zeile, Qt::AlignHCenter | Qt::AlignTop,
        QStringLiteral("erstellt am ") + m_erstellt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // With a known total, the count shown is at least the current page (page 5 of a total of 4
    // shows "Seite 5 von 5"); with m_gesamt at 0 only the page number appears.
    p.drawText(zeile, Qt::AlignRight | Qt::AlignTop,
        m_gesamt > 0 ? QStringLiteral("Seite %1 von %2").arg(m_seite).arg(std::max(m_gesamt, m_seite))
                     : QStringLiteral("Seite %1").arg(m_seite));
    p.restore();
}

void TBerichtSeiten::NeueSeite()
{
    if (!ok())
        return;
    fusszeile();
    m_writer->newPage();
    ++m_seite;
    m_y = m_oben;
}

void TBerichtSeiten::platzFuer(double hoehe)
{
    // A break happens only when something is already on the page, so a block taller than a page,
    // placed at the top, is drawn without endless breaks.
    if (m_y + hoehe > m_unten && m_y > m_oben)
        NeueSeite();
}

void TBerichtSeiten::Titel(const QString &text)
{
    if (!ok())
        return;
    const double h = zeilenHoehe(m_gross) * 1.6;
    platzFuer(h);
    m_painter->setFont(m_gross);
    m_painter->setPen(Qt::black);
    m_painter->drawText(QRectF(m_links, m_y, m_breite, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    m_y += h + mm(2);
}

void TBerichtSeiten::Ueberschrift(const QString &text)
{
    if (!ok())
        return;
    // A heading that would start in the lower third of the text area goes to a new page.
    if (m_y > m_oben + (m_unten - m_oben) * 2 / 3)
        NeueSeite();
    const double h = zeilenHoehe(m_ueber) * 1.4;
    m_y += mm(3);
    // a heading stays with the start of its section
    platzFuer(h + mm(60));
    m_painter->setFont(m_ueber);
    m_painter->setPen(Qt::black);
    m_painter->drawText(QRectF(m_links, m_y, m_breite, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    m_y += h;
    m_painter->setPen(QPen(Qt::black, mm(0.3)));
    m_painter->drawLine(QPointF(m_links, m_y), QPointF(m_links + m_breite, m_y));
    m_y += mm(2);
}

void TBerichtSeiten::Unterueberschrift(const QString &text)
{
    if (!ok())
        return;
    const double h = zeilenHoehe(m_unter) * 1.3;
    m_y += mm(1.5);
    platzFuer(h + mm(15));
    m_painter->setFont(m_unter);
    m_painter->setPen(Qt::black);
    m_painter->drawText(QRectF(m_links, m_y, m_breite, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    m_y += h;
}

void TBerichtSeiten::Absatz(const QString &text)
{
    if (!ok())
        return;
    QFontMetricsF fm(m_text, m_writer.get());
    // Word-wrapped height over the text width with a practically unbounded height; the paragraph
    // is not split and moves to the next page as a whole.
    const QRectF r = fm.boundingRect(QRectF(0, 0, m_breite, 1e9), Qt::TextWordWrap, text);
    platzFuer(r.height());
    m_painter->setFont(m_text);
    m_painter->setPen(Qt::black);
    m_painter->drawText(QRectF(m_links, m_y, m_breite, r.height() + 1), Qt::TextWordWrap, text);
    m_y += r.height() + mm(1.5);
}

void TBerichtSeiten::Tabelle(const QStringList &kopf, const QVector<QStringList> &zeilen, QVector<double> anteile)
{
    if (!ok() || kopf.isEmpty())
        return;
    const int n = kopf.size();
    // Missing or mismatched proportions give equal columns. Example: width 4134 with 1.3, 1, 1.3,
    // 1 (sum 4.6) gives about 1168 and 899 pixels.
    if (anteile.size() != n)
        anteile = QVector<double>(n, 1.0);
    double summe = 0;
    for (double a : anteile)
        summe += a;
    QVector<double> breite(n);
    for (int i = 0; i < n; ++i)
        breite[i] = m_breite * anteile[i] / summe;
    const double rand = mm(Zellrand);
    // Row height is the tallest wrapped cell, at least one line, plus padding above and below;
    // cells beyond the header count are ignored, and missing ones are drawn empty.
    auto hoeheVon = [&](const QStringList &zellen, const QFont &f) {
        QFontMetricsF fm(f, m_writer.get());
        double h = fm.lineSpacing();
        for (int i = 0; i < n && i < zellen.size(); ++i)
            h = std::max(h,
                fm.boundingRect(QRectF(0, 0, breite[i] - 2 * rand, 1e9), Qt::TextWordWrap, zellen.at(i)).height());
        return h + 2 * rand;
    };
    auto zeichne = [&](const QStringList &zellen, const QFont &f, bool grau) {
        const double h = hoeheVon(zellen, f);
        QPainter &p = *m_painter;
        double x = m_links;
        p.setFont(f);
        for (int i = 0; i < n; ++i) {
            const QRectF zelle(x, m_y, breite[i], h);
            if (grau)
                p.fillRect(zelle, QColor(230, 230, 230));
            p.setPen(QPen(Qt::gray, mm(0.15)));
            p.drawRect(zelle);
            p.setPen(Qt::black);
            p.drawText(zelle.adjusted(rand, rand, -rand, -rand), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                i < zellen.size() ? zellen.at(i) : QString());
            x += breite[i];
        }
        m_y += h;
    };
    const double kopfHoehe = hoeheVon(kopf, m_fett);
    // The header must fit together with the first row, so a table never starts with a lone header
    // at the foot of a page.
    platzFuer(kopfHoehe + (zeilen.isEmpty() ? 0 : hoeheVon(zeilen.first(), m_text)));
    zeichne(kopf, m_fett, true);
    for (const QStringList &z : zeilen) {
        const double h = hoeheVon(z, m_text);
        // Each row breaks on its own, without the guard in platzFuer, and the header is repeated
        // on the new page; a row is never split.
        if (m_y + h > m_unten) {
            NeueSeite();
            zeichne(kopf, m_fett, true);
        }
        zeichne(z, m_text, false);
    }
    m_y += mm(2);
}

void TBerichtSeiten::Wertetabelle(const QVector<QPair<QString, QString>> &paare)
{
    QVector<QStringList> zeilen;
    // Pairs fill the left column pair first, then the right: 5 pairs give 3 rows, rows 0 and 1
    // carry pairs 3 and 4 on the right, and row 2 has empty right cells.
    const int haelfte = int((paare.size() + 1) / 2);
    for (int i = 0; i < haelfte; ++i) {
        QStringList z { paare[i].first, paare[i].second };
        if (i + haelfte < paare.size())
            z << paare[i + haelfte].first << paare[i + haelfte].second;
        else
            z << QString() << QString();
        zeilen << z;
    }
    Tabelle({ QStringLiteral("Größe"), QStringLiteral("Wert"), QStringLiteral("Größe"), QStringLiteral("Wert") },
        zeilen, { 1.3, 1, 1.3, 1 });
}

void TBerichtSeiten::Zeichnung(double hoeheMm, const std::function<void(QPainter &, const QRectF &)> &zeichnen)
{
    if (!ok())
        return;
    const double h = mm(hoeheMm);
    platzFuer(h);
    const QRectF r(m_links, m_y, m_breite, h);
    // save and restore keep pen, font or transform changes made by the callback from reaching
    // later blocks.
    m_painter->save();
    zeichnen(*m_painter, r);
    m_painter->restore();
    m_y += h + mm(2);
}

void TBerichtSeiten::Grafik(QwtPlot *plot, double hoeheMm)
{
    Zeichnung(hoeheMm, [plot](QPainter &p, const QRectF &r) {
        QwtPlotRenderer renderer;
        // The backgrounds are dropped so the plot prints on the white page; the frame is drawn
        // with the scales.
        renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground, true);
        renderer.setDiscardFlag(QwtPlotRenderer::DiscardCanvasBackground, true);
        renderer.setLayoutFlag(QwtPlotRenderer::FrameWithScales, true);
        renderer.render(plot, &p, r);
    });
}

void TBerichtSeiten::Abstand(double mmWert)
{
    // No page check: the next block's own check handles a break.
    m_y += mm(mmWert);
}

bool TBerichtSeiten::Beenden()
{
    if (!ok())
        return false;
    fusszeile();
    // The result tells whether the PDF was finished; afterwards the destructor finds the painter
    // inactive and does nothing.
    return m_painter->end();
}

QColor BerichtFarbe(int i)
{
    // 24 hues that stay apart on paper: Okabe–Ito, then Paul Tol's bright and muted sets; none
    // near black or near white, so that a plant's 24 devices each keep a colour of their own.
    static const QColor farben[] = { QColor(0, 114, 178), QColor(213, 94, 0), QColor(0, 158, 115),
        QColor(204, 121, 167), QColor(230, 159, 0), QColor(86, 180, 233), QColor(120, 120, 120),
        QColor(190, 170, 0), QColor(68, 119, 170), QColor(238, 102, 119), QColor(34, 136, 51),
        QColor(170, 51, 119), QColor(102, 204, 238), QColor(204, 187, 68), QColor(51, 34, 136),
        QColor(136, 34, 85), QColor(68, 170, 153), QColor(153, 153, 51), QColor(221, 204, 119),
        QColor(136, 204, 238), QColor(17, 119, 51), QColor(204, 102, 119), QColor(170, 68, 153),
        QColor(153, 68, 85) };
    constexpr int n = int(sizeof(farben) / sizeof(farben[0]));
    // Any index, negative ones too, wraps into the table: with 24 colours, 25 gives 1 and -1 gives
    // 23.
    return farben[((i % n) + n) % n];
}

QString BerichtZahl(double v, int stellen)
{
    return FestText(v, stellen);
}

std::unique_ptr<QwtPlot> BerichtPlot(const QString &titel, const QString &x, const QString &y)
{
    auto plot = std::make_unique<QwtPlot>();
    // The plot is never shown on screen and is only rendered into the report, so it gets a fixed
    // 900×420 size here.
    plot->setAttribute(Qt::WA_DontShowOnScreen);
    QFont f(QStringLiteral("DejaVu Sans"), 8);
    plot->setFont(f);
    QwtText t(titel);
    QFont tf = f;
    tf.setBold(true);
    tf.setPointSize(9);
    t.setFont(tf);
    plot->setTitle(t);
    QwtText xt(x), yt(y);
    xt.setFont(f);
    yt.setFont(f);
    plot->setAxisTitle(QwtPlot::xBottom, xt);
    plot->setAxisTitle(QwtPlot::yLeft, yt);
    plot->setAxisFont(QwtPlot::xBottom, f);
    plot->setAxisFont(QwtPlot::yLeft, f);
    plot->setCanvasBackground(Qt::white);
    ZahlskalenSetzen(plot.get());
    // Grid and legend belong to the plot once attached or inserted, and go with the returned
    // unique_ptr.
    auto *grid = new QwtPlotGrid;
    grid->setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
    grid->attach(plot.get());
    auto *legende = new QwtLegend;
    legende->setFont(f);
    plot->insertLegend(legende, QwtPlot::BottomLegend);
    plot->resize(900, 420);
    return plot;
}

QwtPlotCurve *BerichtKurve(QwtPlot *plot, const QString &titel, const QColor &farbe, Qt::PenStyle stil)
{
    // After attach the curve belongs to the plot; the caller keeps the pointer only to set its
    // data.
    auto *c = new QwtPlotCurve(titel);
    c->setPen(QPen(farbe, 1.2, stil));
    c->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    c->attach(plot);
    return c;
}
