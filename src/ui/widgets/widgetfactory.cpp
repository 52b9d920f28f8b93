/*
 * Turns a scheme object into the widget that shows it by matching its class name against a fixed
 * list of known classes. Several names can share one view. The object is handed to the view with
 * the same parent, and the view reads its properties itself. Names matching none of these are
 * offered to the instrument looks. Anything still unknown gets a placeholder.
 */
#include "ui/widgets/widgetfactory.h"

#include "ui/widgets/chartviews.h"
#include "ui/widgets/instruments.h"
#include "ui/widgets/orimage.h"
#include "ui/widgets/pictureviews.h"
#include "ui/widgets/progresscyl.h"
#include "ui/widgets/ptrackbarvs.h"
#include "ui/widgets/standardwidgets.h"
#include "ui/widgets/statictextvs.h"

namespace kordan::ui {

QWidget* createObjectWidget(SchemeObject& o, QWidget* parent) {
    const QString& c = o.className();
    // Whole-name comparison without case, not a prefix test, so "TImageVS2" never matches
    // "TimageVS" and the order of distinct names does not change the result.
    auto is = [&](const char16_t* name) { return c.compare(QStringView(name), Qt::CaseInsensitive) == 0; };
    if (is(u"TStaticTextVs")) return new TStaticTextVs(o, parent);
    if (is(u"TImageVS2")) return new TImageVS2(o, parent);
    if (is(u"TimageVS")) return new TimageVS(o, parent);
    // Two class names, one picture view.
    if (is(u"TImagePic") || is(u"TImage")) return new PictureView(o, parent);
    if (is(u"TPTrackBarVs")) return new TPTrackBarVs(o, parent);
    if (is(u"TProgressCyl")) return new TProgressCyl(o, parent);
    if (is(u"TOrImage")) return new TOrImage(o, parent);
    if (is(u"TButton") || is(u"TBitBtn")) return new ButtonView(o, parent);
    if (is(u"TLabel") || is(u"TStaticText")) return new LabelView(o, parent);
    if (is(u"TListBox")) return new ListBoxView(o, parent);
    if (is(u"TAlarmListBox")) return new TAlarmListBox(o, parent);
    if (is(u"TStringGrid")) return new StringGridView(o, parent);
    if (is(u"TDateTimePicker")) return new DateTimePickerView(o, parent);
    if (is(u"TShape")) return new ShapeView(o, parent);
    if (is(u"TRxClock")) return new ClockView(o, parent);
    if (is(u"TRxSwitch")) return new RxSwitchView(o, parent);
    if (is(u"TTrackBarVs")) return new TrackBarView(o, parent);
    if (is(u"TProgressBarVs")) return new ProgressBarView(o, parent);
    if (is(u"TChartTimer")) return new TChartTimer(o, parent);
    if (is(u"TChart")) return new ChartView(o, parent);
    // Both trend classes share TrendView and differ only in the number passed: 2 for the mini
    // trend, 8 for the full one.
    if (is(u"TAbMiniTrend")) return new TrendView(o, 2, parent);
    if (is(u"TAbTrend")) return new TrendView(o, 8, parent);
    // Classes without a dedicated view may still be an instrument; lookOf fills look and returns
    // true only when c names one.
    InstrumentView::Look look;
    if (InstrumentView::lookOf(c, &look)) return new InstrumentView(o, look, parent);
    // Every path returns a new widget, so callers never get null for an unknown class.
    return new PlaceholderView(o, parent);
}

} // namespace kordan::ui
