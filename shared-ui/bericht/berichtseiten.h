#pragma once
// The pages of a PDF report: A4 portrait with margins, a running foot on every page (report name,
// test number, creation date, page number), and flowing content: headings, paragraphs, tables that
// continue on the next page with their head repeated, and charts drawn as vectors.
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QColor;
class QPainter;
class QPdfWriter;
class QRectF;
class QwtPlot;
class QwtPlotCurve;

// Building blocks of the report's charts and tables, shared by all its sections.
// Distinct colours that stay apart in print and for colour-blind readers (Okabe–Ito, then darker
// shades of the same set).
QColor BerichtFarbe(int i);
// A number with a decimal comma and fixed decimals (whole part grouped by thousands); "–" for a
// value that is not finite. Cycles and quantities go through zahlformat.h.
QString BerichtZahl(double v, int stellen);
// A chart for the report: white, grid, legend below, sized for the page so that fonts keep their
// proportions when it is drawn into the PDF.
std::unique_ptr<QwtPlot> BerichtPlot(const QString &titel, const QString &x, const QString &y);
QwtPlotCurve *BerichtKurve(QwtPlot *plot, const QString &titel, const QColor &farbe, Qt::PenStyle stil = Qt::SolidLine);

class QIODevice;

class TBerichtSeiten
{
public:
    // The PDF goes into `ziel` (a file being written safely; the caller commits it).
    TBerichtSeiten(QIODevice *ziel, const QString &titel, const QString &versuchsnr,
        const QDateTime &erstellt);
    ~TBerichtSeiten();

    // false when the file cannot be written (then every call does nothing).
    bool ok() const { return m_painter != nullptr; }

    void Titel(const QString &text);
    // A section heading; it starts a new page when less than a third of the page is left.
    void Ueberschrift(const QString &text);
    void Unterueberschrift(const QString &text);
    void Absatz(const QString &text);
    // Columns share the width by `anteile` (equal shares when empty).
    void Tabelle(const QStringList &kopf, const QVector<QStringList> &zeilen, QVector<double> anteile = {});
    // Key–value pairs in two column pairs side by side.
    void Wertetabelle(const QVector<QPair<QString, QString>> &paare);
    // A chart of the given height (mm) over the full text width.
    void Grafik(QwtPlot *plot, double hoeheMm);
    // Free drawing in a rectangle of the given height (mm) over the text width.
    void Zeichnung(double hoeheMm, const std::function<void(QPainter &, const QRectF &)> &zeichnen);
    void Abstand(double mm);
    void NeueSeite();

    // The number of pages of the whole report, for "Seite n von m" in every foot (0: unknown, the
    // foot says "Seite n").
    void setGesamtSeiten(int seiten) { m_gesamt = seiten; }

    // Ends the document; false when writing failed. The page count is known afterwards.
    bool Beenden();
    int Seiten() const { return m_seite; }
    double TextBreite() const; // device units

private:
    double mm(double v) const;
    void platzFuer(double hoehe);
    void fusszeile();
    double zeilenHoehe(const QFont &f) const;

    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QString m_titel, m_versuchsnr;
    QDateTime m_erstellt;
    QFont m_text, m_fett, m_klein, m_ueber, m_unter, m_gross;
    double m_links = 0, m_oben = 0, m_breite = 0, m_unten = 0; // text area (device units)
    double m_y = 0;
    int m_seite = 1;
    int m_gesamt = 0;
};
