/*
 * Reads captions, fonts, positions, sizes and number-field settings for a window's controls from
 * the settings file and applies them control by control. ScreenLayoutAnwenden first activates the
 * layouts outside scroll areas, so that positions are real ones. It then walks every named child
 * in findChildren order and picks a branch by widget class and name prefix. Each branch calls
 * helpers that read one key at a time, with the control's current value as the default. Controls
 * placed by a layout get no vertical offset; a changed position takes them out of their layout,
 * and a stored size becomes a fixed height or a minimum width.
 */
#include "screenlayout.h"

#include "captionpanel.h"
#include "korvlib_ini.h"
#include "numedit.h"
#include "feldformate.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextCodec>
#include <QWidget>

namespace {

// Section names used by every window: texts of labels, buttons, panels and group boxes are read
// from kLabels; check-box texts and input limits from kEingaben; pick-list contents from kListen.
const QString kLabels = QStringLiteral("Labels");
const QString kEingaben = QStringLiteral("Eingaben");
const QString kListen = QStringLiteral("Listen");

// Settings values that would break a window are ignored: the control keeps its designed value.
constexpr int kMaxPixel = 20000;

// The layout (of the parent, or one nested in it) that places w, or nullptr.
QLayout *layoutMit(QLayout *l, QWidget *w)
{
    // Depth-first search: each item is compared with w, then its nested layout is searched before
    // the next item, so the layout that directly holds w is found; a null l ends the loop at once.
    for (int i = 0; l && i < l->count(); ++i) {
        QLayoutItem *it = l->itemAt(i);
        if (it->widget() == w)
            return l;
        if (QLayout *gefunden = layoutMit(it->layout(), w))
            return gefunden;
    }
    return nullptr;
}

QLayout *layoutVon(QWidget *w)
{
    QWidget *p = w->parentWidget();
    // Only the parent's own layout tree is searched, so a widget with no parent, or whose parent
    // has no layout, counts as freely placed.
    return p ? layoutMit(p->layout(), w) : nullptr;
}

bool imLayout(QWidget *w)
{
    return layoutVon(w) != nullptr;
}

bool inScrollbereich(QWidget *w)
{
    // Starts at w itself, so a scroll area, its viewport and everything in them are all skipped by
    // layoutsAnwenden.
    for (QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<QScrollArea *>(p))
            return true;
    return false;
}

// Before the window is first shown its layouts have not placed anything yet: place the frame's
// controls now, so that controls in layouts read and write the positions they are shown at.
// Scrolled contents are left to their scroll area, which sizes them when it is shown.
void layoutsAnwenden(QWidget *root)
{
    // root is added by hand because findChildren returns only descendants; activate makes each
    // layout place its items now instead of at the first show.
    QList<QWidget *> alle { root };
    alle += root->findChildren<QWidget *>();
    for (QWidget *w : qAsConst(alle)) {
        if (inScrollbereich(w))
            continue;
        if (QLayout *l = w->layout())
            l->activate();
    }
}

QString text(const QString &section, const QString &key, const QString &def)
{
    // The settings file is written in Windows-1252: a designed text with characters outside it
    // (the Greek and root symbols of some captions) would come back as "?", so it stays designed.
    static QTextCodec *cp1252 = QTextCodec::codecForName("Windows-1252");
    // If the codec cannot be found, every text is read from the file.
    if (cp1252 && !cp1252->canEncode(def))
        return def;
    return ReadIniString(section, key, def);
}

void schrift(QWidget *w, const QString &section, const QString &u)
{
    QFont f = w->font();
    // Family and size default to the current font. A blank family, or a size outside 1..200
    // (pointSize() gives -1 for a pixel-sized font), keeps the designed value, and setFont is
    // called only on a real change, so a font that is only inherited is not set on the control.
    const QString name = text(section, u + QStringLiteral("_Font.Name"), f.family());
    const int size = ReadIniInteger(section, u + QStringLiteral("_Font.size"), f.pointSize());
    bool changed = false;
    if (!name.trimmed().isEmpty() && name != f.family()) {
        f.setFamily(name.trimmed());
        changed = true;
    }
    if (size > 0 && size <= 200 && size != f.pointSize()) {
        f.setPointSize(size);
        changed = true;
    }
    if (changed)
        w->setFont(f);
}

void versatz(QWidget *w, const TLayoutOffsets &o)
{
    if (imLayout(w))
        return;
    // Layout-placed controls are left alone. Example: with both options off, both offsets are 25,
    // so a tag 2 control moves up 50 pixels, a tag 1 control 25, and a control with no tag (toInt
    // gives 0) stays put.
    const int tag = w->property("tag").toInt();
    int dy = 0;
    if (tag >= 1)
        dy += o.offset1;
    if (tag >= 2)
        dy += o.offset2;
    if (dy)
        w->move(w->x(), w->y() - dy);
}

void position(QWidget *w, const QString &pos, const QString &u)
{
    const int left = ReadIniInteger(pos, u + QStringLiteral("_left"), w->x());
    const int top = ReadIniInteger(pos, u + QStringLiteral("_top"), w->y());
    // If either coordinate is out of range, both are dropped and the control stays where it is.
    if (qAbs(left) > kMaxPixel || qAbs(top) > kMaxPixel)
        return;
    if (QLayout *l = layoutVon(w)) {
        // A control placed by a layout stays there unless its position was changed in the file;
        // then it leaves the layout for that position.
        if (left == w->x() && top == w->y())
            return;
        // The current size is taken before removal, so the control only changes place, not size,
        // when it leaves the layout.
        const QSize groesse = w->size();
        l->removeWidget(w);
        w->setGeometry(left, top, groesse.width(), groesse.height());
        return;
    }
    w->move(left, top);
}

void groesse(QWidget *w, const QString &pos, const QString &u, bool hoehe, bool breite)
{
    // Inside a layout, a stored height becomes a fixed height and a stored width a minimum width,
    // because the layout sets the geometry itself; free controls are simply resized. A value equal
    // to the current size changes nothing.
    if (hoehe) {
        const int h = ReadIniInteger(pos, u + QStringLiteral("_Height"), w->height());
        if (h >= 0 && h <= kMaxPixel && h != w->height()) {
            if (imLayout(w))
                w->setFixedHeight(h);
            else
                w->resize(w->width(), h);
        }
    }
    if (breite) {
        const int b = ReadIniInteger(pos, u + QStringLiteral("_width"), w->width());
        if (b >= 0 && b <= kMaxPixel && b != w->width()) {
            if (imLayout(w))
                w->setMinimumWidth(b);
            else
                w->resize(b, w->height());
        }
    }
}

bool unterGruppenanzeige(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p->inherits("TGroupanzeige_Std"))
            return true;
    return false;
}

void zahlenfeld(TNumEdit *e, const QString &u)
{
    // Keys are built from EingabeSchluessel applied to the object name; every default is the
    // field's current limit, value, decimals or unit.
    const QString v = EingabeSchluessel(e->objectName());
    double max = ReadIniFloat(kEingaben, v + QStringLiteral("_Max"), 0, e->maximum());
    double min = ReadIniFloat(kEingaben, v + QStringLiteral("_Min"), 0, e->minimum());
    const double def = ReadIniFloat(kEingaben, v + QStringLiteral("_Default"), 0, e->value());
    int nk = ReadIniInteger(kEingaben, v + QStringLiteral("_NkStellen"), FormatNachkomma(e->displayFormat()));
    const QString designedUnit = EinheitAusFormat(e->displayFormat());
    const QString unit = text(kEingaben, v + QStringLiteral("_Einheit"), designedUnit).trimmed();
    if (!(min <= max)) { // also NaN: keep the designed limits
        min = e->minimum();
        max = e->maximum();
    }
    // Decimals are clamped to 0..6 (a stored 9 gives 6). The range is set first and the value
    // last, clamped into the new range, so setWert is not clipped by old limits: range 0..10 with
    // default 12 sets 10.
    nk = qBound(0, nk, 6);
    e->setBereich(min, max);
    e->setNachkomma(nk);
    e->setDisplayFormat(AnzeigeFormat(nk, unit));
    e->setWert(qBound(min, def, max));
    e->setToolTip(HinweisText(min, max, nk, unit));
}

void spinfeld(QSpinBox *s, const QString &u)
{
    int max = ReadIniInteger(kEingaben, u + QStringLiteral("_Max"), s->maximum());
    int min = ReadIniInteger(kEingaben, u + QStringLiteral("_Min"), s->minimum());
    const double def = ReadIniFloat(kEingaben, u + QStringLiteral("_Default"), 0, s->value());
    // Only min > max is refused. The default is read as a float and rounded after clamping:
    // default 2.6 with range 0..5 sets 3.
    if (min > max) {
        min = s->minimum();
        max = s->maximum();
    }
    s->setRange(min, max);
    s->setValue(qRound(qBound(double(min), def, double(max))));
    s->setToolTip(QStringLiteral("%1 - %2").arg(min).arg(max));
}

void pickliste(QComboBox *c, const QString &u)
{
    // The designed items, joined, are the default, so an absent key yields them again.
    QStringList designed;
    for (int i = 0; i < c->count(); ++i)
        designed << c->itemText(i);
    const QStringList items = ListeAusText(text(kListen, u, ListeZuText(designed)));
    // An empty result, or a single empty entry while designed items exist, keeps the designed
    // items.
    if (items.isEmpty() || (items.size() == 1 && items.first().isEmpty() && !designed.isEmpty()))
        return;
    // The stored list replaces the designed items wholly. A stored index beyond its end shows as
    // no selection and is kept in the record (the panel writes back only offered indices).
    const int idx = c->currentIndex();
    // Signals are blocked so that clearing and refilling report no index change; a previous index
    // 4 with three stored items gives -1.
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(items);
    c->setCurrentIndex(idx < c->count() ? idx : -1);
}

} // namespace

TLayoutOffsets LayoutOffsetsFuer(bool useVgeth, bool useTempVmandDiode)
{
    TLayoutOffsets o;
    o.offset1 = useVgeth ? 0 : 25;
    o.offset2 = useTempVmandDiode ? 0 : 25;
    return o;
}

void KnopfBeschriftungAnwenden(QPushButton *b)
{
    // Same caption and font handling as the button branch below, but with no position or size.
    const QString u = b->objectName().toUpper();
    if (!u.startsWith(QLatin1String("BTN_")))
        return;
    b->setText(text(kLabels, u + QStringLiteral("_Caption"), b->text()));
    schrift(b, kLabels, u);
}

int ScreenLayoutAnwenden(QWidget *root, const QString &pos, const TLayoutOffsets &off)
{
    // count grows only when a branch runs to its end; unnamed controls, those below a group
    // display, wrong prefixes and unknown classes leave through continue.
    int count = 0;
    layoutsAnwenden(root);
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        const QString name = w->objectName();
        if (name.isEmpty() || unterGruppenanzeige(w))
            continue;
        const QString u = name.toUpper();
        // The first class that matches decides: a control of that class with the wrong prefix is
        // skipped, not tried in later branches.
        if (auto *g = qobject_cast<QGroupBox *>(w)) {
            if (!u.startsWith(QLatin1String("GROUPBOX_")))
                continue;
            g->setTitle(text(kLabels, u + QStringLiteral("_Caption"), g->title()));
            schrift(g, kLabels, u);
            // Group boxes take only a height; position and width stay as designed.
            groesse(g, pos, u, true, false);
        } else if (auto *p = qobject_cast<TCaptionPanel *>(w)) {
            if (!u.startsWith(QLatin1String("PANEL_")))
                continue;
            p->setCaption(text(kLabels, u + QStringLiteral("_Caption"), p->caption()));
            schrift(p, kLabels, u);
            position(p, pos, u);
            groesse(p, pos, u, true, true);
            // The caption height defaults to the caption label's maximum height and is applied
            // only within 0..200.
            const int ch = ReadIniInteger(
                pos, u + QStringLiteral("_CaptionHeight"), p->captionLabel()->maximumHeight());
            if (ch >= 0 && ch <= 200)
                p->setCaptionHeight(ch);
        } else if (u.startsWith(QLatin1String("PANEL_"))) {
            const QString cap
                = text(kLabels, u + QStringLiteral("_Caption"), w->property("caption").toString());
            w->setProperty("caption", cap);
            schrift(w, kLabels, u);
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            if (!u.startsWith(QLatin1String("BTN_")))
                continue;
            b->setText(text(kLabels, u + QStringLiteral("_Caption"), b->text()));
            schrift(b, kLabels, u);
            position(b, pos, u);
            groesse(b, pos, u, true, true);
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            if (!u.startsWith(QLatin1String("LAB_")))
                continue;
            // The offset is applied before the stored position is read, and that read defaults to
            // the shifted place, so a position in the file overrides the offset; adjustSize fits a
            // free label to its new text.
            versatz(l, off);
            l->setText(text(kLabels, u + QStringLiteral("_Caption"), l->text()));
            schrift(l, kLabels, u);
            if (!imLayout(l))
                l->adjustSize();
            position(l, pos, u);
        } else if (auto *led = qobject_cast<TLed *>(w)) {
            if (!u.startsWith(QLatin1String("CHK")))
                continue;
            versatz(led, off);
            led->setCaption(text(kLabels, u + QStringLiteral("_Caption"), led->caption()));
            schrift(led, kLabels, u);
            position(led, pos, u);
        } else if (w->property("numberDisplay").toBool()) {
            w->setProperty(
                "caption", text(kLabels, u + QStringLiteral("_Caption"), w->property("caption").toString()));
            schrift(w, kLabels, u);
            position(w, pos, u);
            groesse(w, pos, u, true, true);
        } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
            if (!u.startsWith(QLatin1String("CH_")) && !u.startsWith(QLatin1String("ED_")))
                continue;
            versatz(c, off);
            // Check boxes read caption and font from kEingaben, not kLabels.
            c->setText(text(kEingaben, u + QStringLiteral("_Caption"), c->text()));
            schrift(c, kEingaben, u);
            position(c, pos, u);
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            if (!u.startsWith(QLatin1String("ED_")))
                continue;
            // Combo boxes with the imagePick property only move; their items and offset stay as
            // designed.
            if (cb->property("imagePick").toBool()) {
                position(cb, pos, u);
            } else {
                versatz(cb, off);
                pickliste(cb, u);
                position(cb, pos, u);
            }
        } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
            if (!u.startsWith(QLatin1String("ED_")))
                continue;
            // Spin boxes get limits and value but no vertical offset.
            spinfeld(s, u);
            position(s, pos, u);
        } else if (auto *e = qobject_cast<TNumEdit *>(w)) {
            if (!u.startsWith(QLatin1String("ED_")))
                continue;
            // Number fields are shifted and placed first, then take their range, decimals, unit,
            // value and tooltip.
            versatz(e, off);
            position(e, pos, u);
            zahlenfeld(e, u);
        } else {
            continue;
        }
        ++count;
    }
    return count;
}
