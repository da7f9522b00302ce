// The upload calendar's month view rebuilt over 5,000 schedules spread over two years (about seven
// a day), as the schedule screen rebuilds it on every change of the live list or of the month:
// the filter, the grouping by local date, the 42 cells and their chips handed their new entries,
// and the layout. Alternates between two months so that every rebuild changes every cell. Prints
// the median and mean milliseconds per rebuild, the same for a rebuild that also paints the view,
// and the reference measured in the same run: placing the entries by filtering the whole list once
// per cell (42 passes), against the one grouping pass. Goal: a rebuild within 16 ms.
//
//   bench/bench_schedule_month [rebuilds] [month.png]   (default 200 rebuilds; the offscreen
//   platform unless told otherwise; with a file name the last painted month is saved there)

#include "app/core/provider_container.h"
#include "app/publish/schedule_calendar_view.h"
#include "app/publish/schedule_screen.h"
#include "app/publish/schedule_times.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

using namespace cutloom;

namespace {

constexpr int kSchedules = 5000;

struct Figures {
    double median;
    double mean;
};

Figures measure(int runs, const std::function<void(int)>& run) {
    run(0);  // warm: fonts, glyph caches, style sheets, the cells' first chips
    run(1);
    std::vector<double> ms;
    ms.reserve(std::size_t(runs));
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        clock.start();
        run(i);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(ms.size() / 2), ms.end());
    return {ms[ms.size() / 2], mean};
}

QList<ScheduleWithReel> schedules(const QDate& from) {
    static const char* platforms[] = {"tiktok", "instagram", "youtube", "other"};
    static const char* statuses[] = {"scheduled", "reminded", "due", "done", "skipped"};
    QList<ScheduleWithReel> list;
    list.reserve(kSchedules);
    const QDateTime start = localWallClockInstant(from, QTime(0, 0));
    // Two years of planned times, in planned order as the live list gives them.
    const qint64 step = 730LL * 24 * 3600 / kSchedules;
    for (int i = 0; i < kSchedules; ++i) {
        ScheduleWithReel entry;
        entry.reel.id = QStringLiteral("reel-%1").arg(i % 97);
        entry.reel.title = QStringLiteral("Reel number %1 of the series").arg(i % 97);
        entry.schedule.id = QStringLiteral("schedule-%1").arg(i);
        entry.schedule.reelId = entry.reel.id;
        entry.schedule.platform = QString::fromLatin1(platforms[i % 4]);
        entry.schedule.status = QString::fromLatin1(statuses[(i / 4) % 5]);
        entry.schedule.scheduledAt = start.addSecs(step * i + (i % 7) * 60);
        entry.schedule.remindBeforeMinutes = 15;
        list.append(entry);
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const QString picture = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QWidget root;
    theme::applyDarkTheme(&root);
    root.resize(1040, 760);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new ScheduleCalendarView([](const QMimeData*, const QDate&) {}, [](const ScheduleWithReel&) {});
    column->addWidget(view);
    root.show();

    ProviderContainer container;
    ScheduleScreenState state(&root, container, {}, [] { return QDateTime(QDate(2026, 6, 10), QTime(12, 0)); });
    const QList<ScheduleWithReel> all = schedules(QDate(2025, 6, 1));
    const QDate months[] = {QDate(2026, 6, 10), QDate(2026, 7, 10)};
    const QString locale = QStringLiteral("en");

    const auto rebuild = [&](int i) {
        const QList<ScheduleWithReel> shown = state.filterEntries(all);
        view->setData(months[i % 2], shown, QDate(2026, 6, 10), locale);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    QPixmap frame(root.size());
    const auto rebuildAndPaint = [&](int i) {
        rebuild(i);
        root.render(&frame);
    };
    const auto paintOnly = [&](int) { root.render(&frame); };
    // The reference: each of the 42 cells filters the whole list for its own date.
    volatile qsizetype sink = 0;
    const auto perCell = [&](int i) {
        const QDate first = weekStartOf(QDate(months[i % 2].year(), months[i % 2].month(), 1));
        for (int c = 0; c < 42; ++c) {
            const QDate day = first.addDays(c);
            qsizetype n = 0;
            for (const ScheduleWithReel& entry : all) {
                if (entry.schedule.scheduledAt.toLocalTime().date() == day) ++n;
            }
            sink = sink + n;
        }
    };
    const auto grouped = [&](int i) {
        const QDate first = weekStartOf(QDate(months[i % 2].year(), months[i % 2].month(), 1));
        sink = sink + groupEntriesByLocalDate(all, first, first.addDays(41)).size();
    };

    const Figures full = measure(runs, rebuild);
    const Figures painted = measure(std::max(1, runs / 4), rebuildAndPaint);
    const Figures paint = measure(std::max(1, runs / 4), paintOnly);
    const Figures reference = measure(std::max(1, runs / 10), perCell);
    const Figures grouping = measure(runs, grouped);

    int chips = 0;
    for (CalendarDayCell* cell : view->cells()) chips += int(cell->chips().size());
    std::printf("month view over %d schedules (%d chips shown), %d rebuilds\n", kSchedules, chips, runs);
    std::printf("rebuild (filter, group, cells, layout): median %.2f ms, mean %.2f ms (goal <= 16 ms)\n", full.median,
                full.mean);
    std::printf("rebuild and paint:                      median %.2f ms, mean %.2f ms\n", painted.median, painted.mean);
    std::printf("paint alone:                            median %.2f ms, mean %.2f ms\n", paint.median, paint.mean);
    std::printf("placing entries, one grouping pass:     median %.3f ms, mean %.3f ms\n", grouping.median, grouping.mean);
    std::printf("placing entries, one pass per cell:     median %.3f ms, mean %.3f ms (reference)\n", reference.median,
                reference.mean);
    std::printf("ratio per-cell / grouped placing: %.1f\n", reference.median / std::max(grouping.median, 1e-6));
    if (!picture.isEmpty()) frame.save(picture);
    return full.median <= 16.0 ? 0 : 1;
}
