// The project selector 组合框1 with the loads of the catalogue that fill it. Made fit for a
// catalogue of up to a million projects: the answer is parsed on the worker that fetched it,
// the selector is a plain drop-down list over the session's table laid out in batches, a typed
// text is searched by comparing texts directly, and a replaced catalogue is freed on a worker.
#pragma once

#include <QComboBox>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/catalogue.h"
#include "session/session_state.h"

namespace quorvel {

class WorkerPool;

class ProjectSelector : public QComboBox {
    Q_OBJECT
public:
    // `session` and `workers` must outlive the selector.
    ProjectSelector(SessionState& session, WorkerPool& workers, QWidget* parent = nullptr);

    // One catalogue request with this form body: the answer's projects are stored in the
    // session and shown, and what the load says is shown in a box. The newest load wins.
    void load(std::string body, catalogue::Load load);
    // An answer applied at once, on the window thread; the number of projects found.
    int apply_answer(std::string answer);
    // From the arrival of the last answer shown to the selector filled with it.
    std::chrono::nanoseconds last_fill_time() const { return last_fill_; }
    // The catalogue row of the selected project.
    std::optional<std::size_t> selected_row() const;

signals:
    // A load of this kind is over (shown, failed, or overtaken by a newer one).
    void load_ended(catalogue::Load load);
    // The newest load has ended: its projects are shown, or its failure was told (0
    // projects; the selector keeps what it held).
    void catalogue_applied(int projects);

private:
    struct Loaded;
    class ProjectListModel;
    int show_loaded(Loaded loaded);
    // Releases `garbage` on a worker: a replaced catalogue of a million projects takes longer
    // to free than the window may stall.
    void free_on_worker(std::shared_ptr<void> garbage);

    SessionState& session_;
    WorkerPool& workers_;
    ProjectListModel* names_ = nullptr;
    std::uint64_t latest_load_ = 0;
    std::chrono::nanoseconds last_fill_{0};
};

}  // namespace quorvel
