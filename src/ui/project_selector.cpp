#include "ui/project_selector.h"

#include <QAbstractListModel>
#include <QListView>
#include <QProxyStyle>
#include <algorithm>
#include <cctype>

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

// Whether the GBK text `name` starts with `prefix`: double-byte characters byte for byte, ASCII
// letters in either case when `fold`. Both start on a character, so they stay in step.
bool starts_with(std::string_view name, std::string_view prefix, bool fold) {
    if (prefix.size() > name.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto p = static_cast<unsigned char>(prefix[i]);
        const auto n = static_cast<unsigned char>(name[i]);
        if (p >= 0x81 && i + 1 < prefix.size()) {
            if (n != p || name[i + 1] != prefix[i + 1]) return false;
            ++i;
        } else if (fold ? std::tolower(n) != std::tolower(p) : n != p) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The items of 组合框1: the session's project table as it is, each name made a QString only
// when the list asks for it, so that a million projects cost no more than their table.
// Typing into the list looks for the next item that starts with the typed text; the generic
// search would make every item a variant first. This one compares the GBK texts directly,
// with the same rule (from `start` on, then from the top when wrapping; letters in either
// case unless asked otherwise).
class ProjectSelector::ProjectListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The selector shows `rows` rows of `table` from now on.
    void show(const ProjectTable* table, int rows) {
        beginResetModel();
        table_ = table;
        rows_ = rows;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    // The rows the table still has: it is the session's, which a direct apply may replace.
    int rows() const { return table_ ? std::min(rows_, static_cast<int>(table_->size())) : 0; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        return from_gbk(std::string(table_->name(static_cast<std::size_t>(index.row()))));
    }

    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override {
        const bool plain_prefix = (flags & Qt::MatchTypeMask) == Qt::MatchStartsWith;
        if (!plain_prefix || (role != Qt::DisplayRole && role != Qt::EditRole) || start.parent().isValid() || hits == 0)
            return QAbstractListModel::match(start, role, value, hits, flags);
        const QString text = value.toString();
        const std::string prefix = to_gbk(text);
        QModelIndexList found;
        if (from_gbk(prefix) != text) return found;  // a text outside GBK starts no name
        const bool fold = !flags.testFlag(Qt::MatchCaseSensitive);
        auto scan = [&](int from, int to) {
            for (int row = from; row < to && (hits < 0 || found.size() < hits); ++row)
                if (starts_with(table_->name(static_cast<std::size_t>(row)), prefix, fold))
                    found.append(index(row, start.column()));
        };
        const int from = std::max(start.row(), 0);
        scan(from, rows());
        if (flags.testFlag(Qt::MatchWrap)) scan(0, std::min(from, rows()));
        return found;
    }

private:
    const ProjectTable* table_ = nullptr;
    int rows_ = 0;
};

// An answer made ready on the worker that fetched it: parsed, so that the window thread only
// swaps it in.
struct ProjectSelector::Loaded {
    bool reached = false;
    ServiceAnswer ended;  // how the exchange ended, without its text
    std::chrono::steady_clock::time_point arrived;
    catalogue::ParsedCatalogue parsed;
};

ProjectSelector::ProjectSelector(SessionState& session, WorkerPool& workers, QWidget* parent)
    : QComboBox(parent), session_(session), workers_(workers) {
    // Before the list is made: the style decides its form.
    auto* drop_down = new DropDownListStyle;
    drop_down->setParent(this);
    setStyle(drop_down);
    // Thousands of projects, up to a million from a runaway service: a model over the
    // session's table, swapped in one step.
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
    auto replaced = std::make_shared<catalogue::Stored>(catalogue::store(session_, std::move(loaded.parsed)));
    const std::int32_t n = replaced->count;
    if (n > 0) {
        names_->show(&session_.projects, n);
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
    const int n = show_loaded(std::move(loaded));
    emit catalogue_applied(n);
    return n;
}

}  // namespace quorvel
