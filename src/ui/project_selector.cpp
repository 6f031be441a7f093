#include "ui/project_selector.h"

#include <QListView>
#include <QProxyStyle>
#include <QStringList>
#include <QStringListModel>
#include <algorithm>

#include "client/filters.h"
#include "http/endpoints.h"
#include "ui/core_text.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/worker_pool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel {

namespace {

// Rows of the project list laid out between two events (about a millisecond's work).
constexpr int kProjectLayoutBatch = 10000;

// The project selector opens a plain list under itself, as a system combo box does, never a
// menu over itself: to place and size that menu, the toolkit measures the text and the row of
// every item each time it opens, seconds for a catalogue of a million projects.
class DropDownListStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* result) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, result);
    }
};

// The items of 组合框1. Typing into the list looks for the next item that starts with the typed
// text; the generic search wraps every item in a variant first, which with a million projects
// stalls the window at each key that matches nothing. This one compares the texts directly,
// with the same rule (from `start` on, then from the top when wrapping; case-insensitive
// unless asked otherwise).
class ProjectListModel : public QStringListModel {
public:
    using QStringListModel::QStringListModel;

    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override {
        const bool plain_prefix = (flags & Qt::MatchTypeMask) == Qt::MatchStartsWith;
        if (!plain_prefix || (role != Qt::DisplayRole && role != Qt::EditRole) || start.parent().isValid() || hits == 0)
            return QStringListModel::match(start, role, value, hits, flags);
        const QString text = value.toString();
        const Qt::CaseSensitivity cs = flags.testFlag(Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QStringList items = stringList();  // shared, not copied
        QModelIndexList found;
        auto scan = [&](qsizetype from, qsizetype to) {
            for (qsizetype row = from; row < to && (hits < 0 || found.size() < hits); ++row)
                if (items[row].startsWith(text, cs)) found.append(index(static_cast<int>(row), start.column()));
        };
        const qsizetype from = std::max(start.row(), 0);
        scan(from, items.size());
        if (flags.testFlag(Qt::MatchWrap)) scan(0, std::min(from, items.size()));
        return found;
    }
};

}  // namespace

// What a load replaced: the session's previous text and table, the selector's previous texts.
struct ProjectSelector::Replaced {
    catalogue::Stored stored;
    QStringList names;
};

// An answer made ready on the worker that fetched it: parsed, with the selector's texts, so
// that the window thread only swaps them in.
struct ProjectSelector::Loaded {
    bool reached = false;
    ServiceAnswer ended;  // how the exchange ended, without its text
    std::chrono::steady_clock::time_point arrived;
    catalogue::ParsedCatalogue parsed;
    QStringList names;
};

ProjectSelector::ProjectSelector(SessionState& session, WorkerPool& workers, QWidget* parent)
    : QComboBox(parent), session_(session), workers_(workers) {
    // Before the list is made: the style decides its form.
    auto* drop_down = new DropDownListStyle;
    drop_down->setParent(this);
    setStyle(drop_down);
    // Thousands of projects, up to a million from a runaway service: a list model filled in
    // one step with texts made on a worker.
    names_ = new ProjectListModel(this);
    setModel(names_);
    // Thousands of projects: never measure every item for a size hint, and lay the popup out uniformly.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* list = qobject_cast<QListView*>(view())) {
        list->setUniformItemSizes(true);
        // Laying out a million rows at once stalls the window; in batches it goes on between events.
        list->setLayoutMode(QListView::Batched);
        list->setBatchSize(kProjectLayoutBatch);
        // Scrolling by item walks every row's position on each geometry update; by pixel it does not.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
}

std::optional<std::size_t> ProjectSelector::selected_row() const {
    return filters::selected_row(session_, currentIndex());
}

void ProjectSelector::load(std::string body, catalogue::Load load) {
    const std::uint64_t id = ++latest_load_;
    workers_.run<std::shared_ptr<Loaded>>(
        this,
        [&session = session_, body = std::move(body), stop = workers_.stop_flag()] {
            auto loaded = std::make_shared<Loaded>();
            ServiceAnswer answer = endpoints::load_catalogue(body, stop);
            loaded->arrived = std::chrono::steady_clock::now();
            loaded->reached = answer.reached();
            loaded->ended = {{}, answer.outcome, answer.failure, answer.proxy, answer.status};
            if (!loaded->reached) return loaded;
            loaded->parsed = catalogue::parse_answer(session, std::move(answer.text));
            loaded->names.reserve(loaded->parsed.count);
            for (const std::string& name : loaded->parsed.projects.names) loaded->names.append(from_gbk(name));
            return loaded;
        },
        [this, id, load](std::shared_ptr<Loaded> loaded) {
            emit load_ended(load);
            // The newest load wins: an older answer that arrives later is dropped unseen.
            if (id != latest_load_) {
                free_on_worker(std::move(loaded));
                return;
            }
            const ShownText message = catalogue::load_message(load, loaded->ended);
            const int n = loaded->reached ? show_loaded(std::move(*loaded)) : 0;
            if (!message.empty()) message_box::show(shown(message));
            emit catalogue_applied(n);
        });
}

int ProjectSelector::show_loaded(Loaded loaded) {
    auto replaced = std::make_shared<Replaced>();
    replaced->stored = catalogue::store(session_, std::move(loaded.parsed));
    const std::int32_t n = replaced->stored.count;
    if (n > 0) {
        // Held here, the model's previous texts outlive the model's hold on them.
        replaced->names = names_->stringList();
        names_->setStringList(loaded.names);
        setCurrentIndex(0);
        // The list is laid out now, in batches, not when the person first opens it.
        view()->doItemsLayout();
    }
    last_fill_ = std::chrono::steady_clock::now() - loaded.arrived;
    free_on_worker(std::move(replaced));
    return n;
}

void ProjectSelector::free_on_worker(std::shared_ptr<void> garbage) {
    workers_.run<int>(
        this,
        [garbage = std::move(garbage)]() mutable {
            garbage.reset();
#if defined(__GLIBC__)
            // A million small texts freed leave the heap holding their pages; give them back.
            malloc_trim(0);
#endif
            return 0;
        },
        [](int) {});
}

int ProjectSelector::apply_answer(std::string answer) {
    Loaded loaded;
    loaded.reached = true;
    loaded.arrived = std::chrono::steady_clock::now();
    loaded.parsed = catalogue::parse_answer(session_, std::move(answer));
    for (const std::string& name : loaded.parsed.projects.names) loaded.names.append(from_gbk(name));
    const int n = show_loaded(std::move(loaded));
    emit catalogue_applied(n);
    return n;
}

}  // namespace quorvel
