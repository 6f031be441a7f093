#include "ui/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QStringListModel>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>

#include "client/catalogue.h"
#include "client/code_finder.h"
#include "client/update_check.h"
#include "client/window_chrome.h"
#include "http/endpoints.h"
#include "settings/extended_settings.h"
#include "text/text.h"
#include "ui/gbk_qstring.h"
#include "ui/history_window.h"
#include "ui/message_box.h"
#include "ui/notifier.h"
#include "ui/number_list_model.h"
#include "ui/service_text.h"
#include "ui/settings_window.h"
#include "ui/sound_player.h"
#include "ui/top_most.h"
#include "ui/web_page.h"
#include "ui/worker_pool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed(event->globalPosition().toPoint());
    QLabel::mousePressEvent(event);
}

namespace {

// The design's window measures 803 x 326 with its frame, which leaves a client area of
// 797 x 301. The status bar docks at its bottom edge, below the number list and the code box.
constexpr int kClientWidth = 797;
constexpr int kClientHeight = 301;
constexpr int kStatusBarHeight = 20;
// Rows of the project list laid out between two events (about a millisecond's work).
constexpr int kProjectLayoutBatch = 10000;

template <typename Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(left, top, width, height);
    return control;
}

template <typename Label>
Label* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
    auto* l = place(new Label(text, parent), name, left, top, width, height);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

Credentials credentials(const SessionState& session) {
    LoginTexts login = session.login();  // both texts of the same login
    return {std::move(login.user_name), std::move(login.token)};
}

// Replaces the clipboard's content; false when it did not take the text.
bool put_on_clipboard(const std::string& gbk) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString text = from_gbk(gbk);
    clipboard->setText(text);
    return clipboard->text() == text;
}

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

MainWindow::MainWindow(SessionState& session, WorkerPool& workers, SettingsFile settings, PasswordStore* store,
                       QWidget* parent)
    : QWidget(parent),
      session_(session),
      workers_(workers),
      settings_(std::move(settings)),
      store_(store),
      acquisition_(
          [this] {
              // Read afresh for every request: the person may pick another project meanwhile.
              AcquisitionView view;
              if (const auto row = filters::selected_row(session_, 组合框1->currentIndex())) {
                  view.project_selected = true;
                  view.project_id = session_.projects.ids[*row];
                  view.send_sms_project = catalogue::is_send_sms_project(session_.projects.names[*row]);
              }
              view.filter_on = 选择框2->isChecked();
              view.region = to_gbk(组合框2->currentText());
              view.operator_name = to_gbk(组合框3->currentText());
              return view;
          },
          [&session] { return credentials(session); }) {
    build_controls();

    CodePoller::Options poll;
    poll.read_setting = verification_reader(settings_);
    poll.query = service_code_query([&session] { return credentials(session); });
    // Never waits for this thread: the destructor joins the worker.
    poll.on_ended = [this] {
        QMetaObject::invokeMethod(
            this, [this] { poll_worker_ended(); }, Qt::QueuedConnection);
    };
    poll.on_code_arrived = [this](RowId id) {
        QMetaObject::invokeMethod(
            this, [this, id] { code_arrived(id); }, Qt::QueuedConnection);
    };
    poller_ = std::make_unique<CodePoller>(poll_port_, std::move(poll));
    set_code_alert_outputs(std::make_unique<Notifier>(), std::make_unique<EffectSoundPlayer>());
    model_->set_row_note([this](const NumberRow& row) {
        const FoundCode shown =
            shown_code(row.cells[kNumberColumn], row.cells[kCodeColumn], row.cells[kStateColumn], click_settings());
        return from_gbk(code_rule_note(shown));
    });

    account_poller_ = std::make_unique<AccountPoller>(
        [&session](const std::atomic<bool>* stop) { return account_poll(session, stop); },
        [this](std::optional<AccountPollResult> status) {
            QMetaObject::invokeMethod(
                this, [this, status = std::move(status)] { show_account_status(status); }, Qt::QueuedConnection);
        });

    session_.client_version = "3.9";
    settings_.create_default_file();  // an existing file is left as it is
    setWindowTitle(QStringLiteral("Quorvel客户端V") + from_gbk(session_.client_version));

    时钟1->setInterval(3000);
    时钟1->start();

    // No message at creation, whatever the answer.
    load_catalogue(endpoints::catalogue_body(credentials(session_)), catalogue::Load::creation);
    fill_filter_selectors();
}

void MainWindow::set_code_alert_outputs(std::unique_ptr<Notifier> notifier, std::unique_ptr<SoundPlayer> sound) {
    notifier_ = std::move(notifier);
    sound_ = std::move(sound);
    if (notifier_)
        connect(notifier_.get(), &Notifier::copy_requested, this,
                [](const QString& text) { QGuiApplication::clipboard()->setText(text); });
}

MainWindow::~MainWindow() {
    // A poll in flight reads and writes the session; end it before the session can go.
    account_poller_.reset();
    delete settings_window_.data();
    // The worker reads and writes only rows_ and posts to this object, which is still whole
    // here; events it posted meanwhile are dropped with the object.
    poller_.reset();
    delete history_window_.data();
    // Writes what it was handed, then ends.
    poll_port_.set_recorder(nullptr);
    history_.reset();
    delete model_;  // detaches from rows_ before the store goes
    model_ = nullptr;
}

void MainWindow::build_controls() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quorvel客户端 V3.6"));
    setFixedSize(kClientWidth, kClientHeight);

    标签1 = label<ClickLabel>(this, "标签1", QStringLiteral("账号"), 8, 2, 32, 24);
    标签2 = label<ClickLabel>(this, "标签2", QStringLiteral("设置"), 56, 2, 32, 24);
    标签3 = label<ClickLabel>(this, "标签3", QStringLiteral("检测更新"), 109, 2, 56, 24);
    // In the free space between 检测更新 and 顶置.
    历史 = label<ClickLabel>(this, "历史", QStringLiteral("历史"), 168, 2, 32, 24);
    for (QLabel* link : {标签1, 标签2, 标签3, 历史}) link->setCursor(Qt::PointingHandCursor);
    选择框1 = place(new QCheckBox(QStringLiteral("顶置"), this), "选择框1", 206, 8, 48, 16);
    标签6 = label<QLabel>(this, "标签6", QStringLiteral("Quorvel独立站系统全新上线,需要赚钱的朋友强烈推荐"), 288, 6,
                          288, 16);
    标签10 = label<QLabel>(this, "标签10", QStringLiteral("检测接收和发送状态↓↓↓"), 624, 6, 165, 16);

    标签4 = label<QLabel>(this, "标签4", QStringLiteral("项目:"), 8, 32, 40, 24);
    组合框1 = place(new QComboBox(this), "组合框1", 48, 33, 144, 20);
    // Before the list is made: the style decides its form.
    auto* drop_down = new DropDownListStyle;
    drop_down->setParent(组合框1);
    组合框1->setStyle(drop_down);
    // Thousands of projects, up to a million from a runaway service: a list model filled in
    // one step with texts made on a worker.
    projects_model_ = new ProjectListModel(组合框1);
    组合框1->setModel(projects_model_);
    // Thousands of projects: never measure every item for a size hint, and lay the popup out uniformly.
    组合框1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* view = qobject_cast<QListView*>(组合框1->view())) {
        view->setUniformItemSizes(true);
        // Laying out a million rows at once stalls the window; in batches it goes on between events.
        view->setLayoutMode(QListView::Batched);
        view->setBatchSize(kProjectLayoutBatch);
        // Scrolling by item walks every row's position on each geometry update; by pixel it does not.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    按钮4 = place(new QPushButton(QStringLiteral("刷新"), this), "按钮4", 195, 29, 40, 25);
    编辑框1 = place(new QLineEdit(this), "编辑框1", 240, 33, 72, 20);
    按钮1 = place(new QPushButton(QStringLiteral("搜索"), this), "按钮1", 320, 30, 56, 25);
    选择框2 = place(new QCheckBox(QStringLiteral("筛选归属地"), this), "选择框2", 392, 36, 88, 16);
    标签5 = label<QLabel>(this, "标签5", QStringLiteral("获取数量:"), 496, 35, 64, 16);
    编辑框2 = place(new QLineEdit(QStringLiteral("1"), this), "编辑框2", 560, 32, 56, 20);
    按钮2 = place(new QPushButton(QStringLiteral("获取号码"), this), "按钮2", 624, 28, 80, 25);
    按钮3 = place(new QPushButton(QStringLiteral("获取验证码"), this), "按钮3", 711, 28, 80, 25);

    // Second control row; the number list covers it in the ordinary layout.
    标签7 = label<QLabel>(this, "标签7", QStringLiteral("地区:"), 8, 64, 32, 24);
    组合框2 = place(new QComboBox(this), "组合框2", 49, 68, 96, 20);
    标签8 = label<QLabel>(this, "标签8", QStringLiteral("服务商"), 184, 64, 40, 24);
    组合框3 = place(new QComboBox(this), "组合框3", 240, 68, 96, 20);
    标签9 = label<QLabel>(this, "标签9", QStringLiteral("发送内容:"), 360, 64, 56, 24);
    编辑框5 = place(new QLineEdit(this), "编辑框5", 424, 64, 128, 24);
    按钮5 = place(new QPushButton(QStringLiteral("发送"), this), "按钮5", 560, 64, 56, 24);
    for (QWidget* send_sms_row : std::initializer_list<QWidget*>{标签9, 编辑框5, 按钮5}) send_sms_row->hide();

    编辑框3 = place(new QLineEdit(this), "编辑框3", 624, 63, 168, 24);

    const filters::ListPlace ordinary = filters::list_place(false);
    超级列表框1 = place(new QTreeView(this), "超级列表框1", 8, ordinary.top, 608, ordinary.height);
    model_ = new NumberListModel(rows_, this);
    connect(model_, &NumberListModel::rows_rendered, this, &MainWindow::rows_rendered);
    超级列表框1->setModel(model_);
    超级列表框1->setRootIsDecorated(false);
    超级列表框1->setIndentation(0);
    超级列表框1->setItemsExpandable(false);
    超级列表框1->setUniformRowHeights(true);
    超级列表框1->setSelectionMode(QAbstractItemView::SingleSelection);
    超级列表框1->setSelectionBehavior(QAbstractItemView::SelectRows);
    超级列表框1->setAllColumnsShowFocus(true);
    超级列表框1->header()->setStretchLastSection(false);
    for (std::size_t column = 0; column < kColumnCount; ++column)
        超级列表框1->setColumnWidth(static_cast<int>(column), number_column_widths()[column]);
    超级列表框1->setContextMenuPolicy(Qt::CustomContextMenu);
    超级列表框1->raise();

    编辑框4 = place(new QPlainTextEdit(this), "编辑框4", 624, 88, 168, 192);

    状态条1 = place(new QWidget(this), "状态条1", 0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    int left = 0;
    for (std::size_t part = 0; part < status_parts_.size(); ++part) {
        auto* p = new QLabel(from_gbk(initial_status_texts()[part]), 状态条1);
        p->setObjectName(QStringLiteral("状态条1_%1").arg(part));
        p->setGeometry(left, 0, kStatusPartWidths[part], kStatusBarHeight);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setTextFormat(Qt::PlainText);  // the service's figures are never markup
        p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        status_parts_[part] = p;
        left += kStatusPartWidths[part];
    }
    状态条1->raise();

    时钟1 = new QTimer(this);
    时钟1->setObjectName(QStringLiteral("时钟1"));
    connect(时钟1, &QTimer::timeout, this, &MainWindow::clock_tick);

    账号 = new QMenu(QStringLiteral("账号"), this);
    账号->setObjectName(QStringLiteral("账号"));
    for (const AccountMenuItem& item : account_menu_items()) {
        const int action = static_cast<int>(item.action);
        connect(账号->addAction(from_gbk(item.text)), &QAction::triggered, this,
                [this, action] { account_menu_chosen(action); });
    }
    // popup, not exec: the window thread keeps its one event loop.
    connect(标签1, &ClickLabel::pressed, this, [this](const QPoint& at) { 账号->popup(at); });
    connect(标签2, &ClickLabel::pressed, this, &MainWindow::open_settings);
    connect(标签3, &ClickLabel::pressed, this, &MainWindow::check_for_update);
    connect(历史, &ClickLabel::pressed, this, &MainWindow::open_history);
    connect(选择框1, &QCheckBox::clicked, this, &MainWindow::always_on_top_clicked);
    // Repaired when the person has finished with it (leaving it, Enter, or 按钮2), not at
    // every keystroke: "-3" or "10" can then be typed as they are.
    connect(编辑框2, &QLineEdit::editingFinished, this, &MainWindow::repair_count);
    connect(编辑框1, &QLineEdit::returnPressed, this, [this] {
        if (按钮1->isEnabled()) search_catalogue();
    });

    connect(按钮4, &QPushButton::clicked, this, &MainWindow::refresh_catalogue);
    connect(按钮1, &QPushButton::clicked, this, &MainWindow::search_catalogue);
    // activated: only a person's choice; the program's own selection of item 0 runs nothing.
    connect(组合框1, &QComboBox::activated, this, &MainWindow::project_activated);
    connect(选择框2, &QCheckBox::clicked, this, &MainWindow::filter_clicked);
    connect(组合框2, &QComboBox::activated, this, &MainWindow::show_price);
    connect(组合框3, &QComboBox::activated, this, &MainWindow::show_price);

    acquisition_timer_ = new QTimer(this);
    acquisition_timer_->setObjectName(QStringLiteral("acquisition_timer"));
    acquisition_timer_->setSingleShot(true);
    // A coarse timer may fire up to 5% early: the service would be asked again sooner than a second.
    acquisition_timer_->setTimerType(Qt::PreciseTimer);
    connect(acquisition_timer_, &QTimer::timeout, this, [this] {
        carry_out(acquisition_.on_timer());
        show_acquisition_state();
    });
    connect(按钮2, &QPushButton::clicked, this, &MainWindow::acquire_clicked);
    connect(按钮3, &QPushButton::clicked, this, &MainWindow::poll_clicked);
    connect(按钮5, &QPushButton::clicked, this, &MainWindow::send_sms_clicked);

    // clicked: left button only, after the click has selected the row.
    connect(超级列表框1, &QAbstractItemView::clicked, this, &MainWindow::row_clicked);
    // Up and Down show the row as a click does; copying stays a click, or Enter.
    connect(超级列表框1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_selected_row(false); });
    connect(超级列表框1, &QAbstractItemView::activated, this, &MainWindow::row_clicked);
    取号 = new QMenu(QStringLiteral("取号"), this);
    取号->setObjectName(QStringLiteral("取号"));
    connect(取号->addAction(QStringLiteral("复制手机号")), &QAction::triggered, this,
            [this] { copy_selected(CopyAction::number); });
    connect(取号->addAction(QStringLiteral("复制验证码")), &QAction::triggered, this,
            [this] { copy_selected(CopyAction::code); });
    connect(取号->addAction(QStringLiteral("复制手机号加验证码")), &QAction::triggered, this,
            [this] { copy_selected(CopyAction::number_and_code); });
    connect(取号->addAction(QStringLiteral("加入黑名单")), &QAction::triggered, this, &MainWindow::blacklist_selected);
    // The menu opens at the mouse whatever row was clicked; its items act on the selection.
    connect(超级列表框1, &QWidget::customContextMenuRequested, this, [this] { 取号->popup(QCursor::pos()); });
}

void MainWindow::fill_filter_selectors() {
    组合框2->clear();
    for (const std::string& region : filters::regions()) 组合框2->addItem(from_gbk(region));
    组合框2->setCurrentIndex(0);
    组合框3->clear();
    for (const std::string& name : filters::operators()) 组合框3->addItem(from_gbk(name));
    组合框3->setCurrentIndex(0);
}

void MainWindow::set_account_text(const QString& text) {
    status_board_.set_account_text(to_gbk(text));
    show_status_texts();
}

QString MainWindow::status_part_text(int part) const {
    if (part < 0 || part >= static_cast<int>(status_parts_.size())) return {};
    return status_parts_[static_cast<std::size_t>(part)]->text();
}

// What a load replaced: the session's previous text and table, the selector's previous texts.
struct MainWindow::ReplacedCatalogue {
    catalogue::Stored stored;
    QStringList names;
};

// A catalogue answer made ready on the worker that fetched it: parsed, with the selector's
// texts, so that the window thread only swaps them in.
struct MainWindow::LoadedCatalogue {
    bool reached = false;
    ServiceAnswer ended;  // how the exchange ended, without its text
    std::chrono::steady_clock::time_point arrived;
    catalogue::ParsedCatalogue parsed;
    QStringList names;
};

void MainWindow::load_catalogue(std::string body, catalogue::Load load) {
    const std::uint64_t id = ++latest_catalogue_load_;
    workers_.run<std::shared_ptr<LoadedCatalogue>>(
        this,
        [&session = session_, body = std::move(body), stop = workers_.stop_flag()] {
            auto loaded = std::make_shared<LoadedCatalogue>();
            ServiceAnswer answer = endpoints::load_catalogue(body, stop);
            loaded->arrived = std::chrono::steady_clock::now();
            loaded->reached = answer.reached();
            loaded->ended = {{}, answer.outcome, answer.failure, answer.proxy};
            if (!loaded->reached) return loaded;
            loaded->parsed = catalogue::parse_answer(session, std::move(answer.text));
            loaded->names.reserve(loaded->parsed.count);
            for (const std::string& name : loaded->parsed.projects.names) loaded->names.append(from_gbk(name));
            return loaded;
        },
        [this, id, load](std::shared_ptr<LoadedCatalogue> loaded) {
            if (load == catalogue::Load::refresh) 按钮4->setEnabled(true);
            if (load == catalogue::Load::search) 按钮1->setEnabled(true);
            // The newest load wins: an older answer that arrives later is dropped unseen.
            if (id != latest_catalogue_load_) {
                free_on_worker(std::move(loaded));
                return;
            }
            const std::string message = catalogue::load_message(load, loaded->ended);
            const int n = loaded->reached ? show_catalogue(std::move(*loaded)) : 0;
            if (!message.empty()) message_box::show(from_gbk(message));
            emit catalogue_applied(n);
        });
}

int MainWindow::show_catalogue(LoadedCatalogue loaded) {
    auto replaced = std::make_shared<ReplacedCatalogue>();
    replaced->stored = catalogue::store(session_, std::move(loaded.parsed));
    const std::int32_t n = replaced->stored.count;
    if (n > 0) {
        // Held here, the model's previous texts outlive the model's hold on them.
        replaced->names = projects_model_->stringList();
        projects_model_->setStringList(loaded.names);
        组合框1->setCurrentIndex(0);
        // The list is laid out now, in batches, not when the person first opens it.
        组合框1->view()->doItemsLayout();
    }
    last_catalogue_fill_ = std::chrono::steady_clock::now() - loaded.arrived;
    free_on_worker(std::move(replaced));
    return n;
}

void MainWindow::free_on_worker(std::shared_ptr<void> garbage) {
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

int MainWindow::apply_catalogue_answer(std::string answer) {
    LoadedCatalogue loaded;
    loaded.reached = true;
    loaded.arrived = std::chrono::steady_clock::now();
    loaded.parsed = catalogue::parse_answer(session_, std::move(answer));
    for (const std::string& name : loaded.parsed.projects.names) loaded.names.append(from_gbk(name));
    const int n = show_catalogue(std::move(loaded));
    emit catalogue_applied(n);
    return n;
}

void MainWindow::refresh_catalogue() {
    按钮4->setEnabled(false);
    load_catalogue(endpoints::catalogue_body(credentials(session_)), catalogue::Load::refresh);
}

void MainWindow::search_catalogue() {
    const std::string keyword = to_gbk(编辑框1->text());
    if (const std::string refusal = catalogue::keyword_refusal(keyword); !refusal.empty()) {
        message_box::show(from_gbk(refusal));
        return;
    }
    按钮1->setEnabled(false);
    load_catalogue(endpoints::search_body(credentials(session_), keyword), catalogue::Load::search);
}

void MainWindow::project_activated(int index) { render(filters::select_project(session_, index)); }

void MainWindow::filter_clicked() { render(filters::toggle_filter(session_, 组合框1->currentIndex())); }

void MainWindow::show_price() {
    const filters::PriceAnswer answer = filters::show_price(
        session_, 组合框1->currentIndex(), to_gbk(组合框2->currentText()), to_gbk(组合框3->currentText()));
    if (!answer.refusal.empty()) {
        message_box::show(from_gbk(answer.refusal));
        return;
    }
    编辑框3->setText(from_gbk(answer.price_text));
}

void MainWindow::render(const filters::View& view) {
    const filters::ListPlace list = filters::list_place(view.lowered);
    超级列表框1->setGeometry(超级列表框1->x(), list.top, 超级列表框1->width(), list.height);
    选择框2->setChecked(view.lowered);
    if (view.send_sms_row_visible) {
        for (QWidget* w : std::initializer_list<QWidget*>{标签9, 编辑框5, 按钮5})
            w->setVisible(*view.send_sms_row_visible);
    }
    if (view.price_text) 编辑框3->setText(from_gbk(*view.price_text));
}

// ---- account poll and the chrome -----------------------------------------------------------

void MainWindow::clock_tick() { account_poller_->start(); }

void MainWindow::show_account_status(const std::optional<AccountPollResult>& result) {
    if (!result) return;
    status_board_.apply(*result);
    show_status_texts();
    emit account_polled();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window is hidden by the window system (a spontaneous event) and keeps
    // working; a closed one stops.
    if (event->spontaneous()) return;
    时钟1->stop();
    if (poller_->active()) poll_clicked();  // as the stop press does: 按钮2 comes back
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shutting_down_) 时钟1->start();
}

void MainWindow::stop_account_poll() {
    shutting_down_ = true;
    account_poller_->stop();
    时钟1->stop();
}

void MainWindow::account_menu_chosen(int action) {
    const auto chosen = static_cast<AccountMenuAction>(action);
    switch (chosen) {
    case AccountMenuAction::open_registration_page:
    case AccountMenuAction::open_top_up_page:
    case AccountMenuAction::open_site: open_url(from_gbk(account_menu_page(chosen))); break;
    case AccountMenuAction::open_login: emit login_requested(); break;
    case AccountMenuAction::quit:
        if (message_box::ask_yes_no(from_gbk(quit_question()))) emit quit_requested();
        break;
    }
}

void MainWindow::open_settings() {
    if (settings_window_) {
        settings_window_->showNormal();
        settings_window_->raise();
        settings_window_->activateWindow();
        // Opening releases a top-most main window; so does showing the open one again.
        set_top_most(this, false);
    } else {
        // A window of its own (no parent), deleted when closed; it releases this window's
        // top-most state. "顶置" keeps its tick and always_on_top its value.
        settings_window_ = new SettingsWindow(this, settings_, store_);
        settings_window_->show();
    }
}

void MainWindow::check_for_update() {
    if (update_running_) return;  // one check at a time; its answer is on the way
    update_running_ = true;
    workers_.run<UpdateDecision>(
        this, [version = session_.client_version, stop = workers_.stop_flag()] { return check_update(version, stop); },
        [this](UpdateDecision decision) {
            message_box::show(from_gbk(decision.message));
            if (!decision.notice.empty()) message_box::show(from_gbk(decision.notice));
            // The program ends only once the download page was really opened; otherwise the
            // person gets the address to copy and the client keeps running.
            const auto opened = [this, decision](bool ok) {
                update_running_ = false;
                if (decision.open_link && !ok) message_box::show(from_gbk(page_not_opened_notice(decision.link)));
                emit update_checked();
                if (ok && decision.end_program) emit quit_requested();
            };
            if (decision.open_link)
                open_url_checked(from_gbk(decision.link), this, opened);
            else
                opened(false);
        });
}

void MainWindow::always_on_top_clicked() {
    session_.always_on_top = session_.always_on_top == 1 ? 0 : 1;
    const bool on = session_.always_on_top == 1;
    选择框1->setChecked(on);
    set_top_most(this, on);
}

void MainWindow::repair_count() {
    if (const auto replacement = count_box_replacement(to_gbk(编辑框2->text())))
        编辑框2->setText(from_gbk(*replacement));
}

// ---- number acquisition ------------------------------------------------------------------

void MainWindow::acquire_clicked() {
    // While a run goes the button reads "停止获取": a press ends the run.
    if (acquisition_.running()) {
        carry_out(acquisition_.stop());
        show_acquisition_state();
        return;
    }
    repair_count();
    // The code poll's idle caption: a running poll stops.
    poller_->stop();
    show_poll_state();
    carry_out(acquisition_.start(to_gbk(编辑框2->text())));
    show_acquisition_state();
}

void MainWindow::carry_out(const std::vector<AcquisitionStep>& steps) {
    for (const AcquisitionStep& step : steps) {
        switch (step.kind) {
        case AcquisitionStep::Kind::clear_list:
            rows_.clear();
            ++list_clears_;
            if (history_) history_->cleared();
            break;
        case AcquisitionStep::Kind::request: {
            const std::uint64_t id = step.request_id;
            workers_.run<std::string>(
                this,
                // A proxy that failed is told and ends the run, as a refusal of the service does.
                [body = step.body, stop = workers_.stop_flag()] {
                    return endpoints::text_or_proxy_failure(endpoints::request_number(body, stop));
                },
                [this, id](std::string answer) {
                    carry_out(acquisition_.on_answer(id, answer));
                    show_acquisition_state();
                });
            break;
        }
        case AcquisitionStep::Kind::append_row: record_rental(rows_.append(step.row), step.row); break;
        case AcquisitionStep::Kind::message: message_box::show(from_gbk(step.text)); break;
        case AcquisitionStep::Kind::wait: acquisition_timer_->start(step.wait_ms); break;
        case AcquisitionStep::Kind::finished:
            acquisition_timer_->stop();
            show_acquisition_state();
            emit acquisition_finished();
            break;
        }
    }
}

// ---- code poll -----------------------------------------------------------------------------

bool MainWindow::code_poll_active() const { return poller_ && poller_->active(); }

void MainWindow::poll_clicked() {
    if (poller_->toggle()) {
        acquisition_.code_poll_started();
    } else {
        // A stop press ends the poll at once for the person: 按钮2 comes back, and a number
        // acquisition under way requests no further number.
        carry_out(acquisition_.code_poll_ended());
    }
    show_poll_state();
    show_acquisition_state();
}

void MainWindow::poll_worker_ended() {
    // A worker that was stopped before a new press may end after that press; only the end
    // of the latest run counts.
    if (!poller_->active()) carry_out(acquisition_.code_poll_ended());
    show_poll_state();
    show_acquisition_state();
    emit code_poll_ended();
}

void MainWindow::show_poll_state() {
    按钮3->setText(from_gbk(poller_->active() ? poll_running_caption() : poll_idle_caption()));
}

void MainWindow::show_acquisition_state() {
    // A run can be stopped from its own button; while the code poll runs, no run starts.
    按钮2->setText(from_gbk(acquisition_.button_caption()));
    按钮2->setEnabled(acquisition_.running() || !poller_->active());
    show_status_texts();
}

void MainWindow::show_status_texts() {
    std::array<std::string, 4> texts = status_board_.texts();
    // The retries of a number run share the part of the limit, which is wide and mostly empty.
    if (const std::string progress = acquisition_.progress_text(); !progress.empty()) texts[3] += "    " + progress;
    for (std::size_t part = 0; part < status_parts_.size(); ++part) show_service_text(status_parts_[part], texts[part]);
}

// ---- the list ------------------------------------------------------------------------------

std::optional<NumberRow> MainWindow::selected_row() const {
    const QModelIndexList selected = 超级列表框1->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    // The row as the store holds it now, by identity.
    const auto shown = model_->row_at(selected.first().row());
    return shown ? rows_.find(shown->id) : std::nullopt;
}

// ---- click, menu "取号", 按钮5 ---------------------------------------------------------------

void MainWindow::row_clicked() { show_selected_row(true); }

ClickSettings MainWindow::click_settings() const { return click_settings_of(settings_); }

void MainWindow::code_arrived(RowId id) {
    // As the row is now: gone or changed since the worker wrote it, there is nothing to tell.
    const auto row = rows_.find(id);
    if (!row || row->cells[kStateColumn] != state_received()) return;
    const ExtendedSettings extended = load_extended_settings(settings_);
    const RowClick click =
        click_row(row->cells[kNumberColumn], row->cells[kCodeColumn], row->cells[kStateColumn], click_settings());
    if (extended.copy_on_arrival)
        for (const std::string& text : click.clipboard) put_on_clipboard(text);
    const CodeNotice notice = alerts_.add(
        {id, project_title(session_.projects, row->cells[kProjectColumn]), row->cells[kNumberColumn], click.code_box,
         click.clipboard.empty() ? std::string() : click.clipboard.back()},
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    if (extended.notify && notifier_) notifier_->show(notice);
    if (extended.sound && notice.first && sound_) sound_->play(from_gbk(extended.sound_file));
    emit code_alerted(id);
}

void MainWindow::show_selected_row(bool copy) {
    const auto row = selected_row();
    if (!row) return;
    // The settings are read afresh at every click.
    const RowClick click =
        click_row(row->cells[kNumberColumn], row->cells[kCodeColumn], row->cells[kStateColumn], click_settings());
    编辑框3->setText(from_gbk(click.number_box));
    if (copy)
        for (const std::string& text : click.clipboard) put_on_clipboard(text);  // no message either way
    编辑框4->setPlainText(from_gbk(click.code_box));
}

void MainWindow::copy_selected(CopyAction action) {
    const auto row = selected_row();
    const std::string number = row ? row->cells[kNumberColumn] : std::string();
    const std::string code = row ? row->cells[kCodeColumn] : std::string();
    const auto plan = plan_copy(action, row.has_value(), number, code);
    if (!plan) return;
    message_box::show(from_gbk(copy_message(*plan, put_on_clipboard(plan->text))));
}

void MainWindow::blacklist_selected() {
    const auto row = selected_row();
    if (!row) return;
    // One request per row at a time; the menu stays usable for the others meanwhile.
    if (!blacklisting_.insert(row->id).second) return;
    const RowId id = row->id;
    workers_.run<ServiceAnswer>(
        this,
        [c = credentials(session_), number = row->cells[kNumberColumn], project = row->cells[kProjectColumn],
         stop = workers_.stop_flag()] { return endpoints::blacklist_number(c, number, project, stop); },
        [this, id](ServiceAnswer answer) {
            blacklisting_.erase(id);
            // The row chosen, wherever it stands now (rows above it may have gone meanwhile).
            if (answer.reached() && blacklist_removes_row(answer.text)) {
                rows_.remove(id);
                if (history_) history_->blacklisted(id);
            }
            message_box::show(from_gbk(endpoints::shown_answer(answer)));
        });
}

void MainWindow::send_sms_clicked() {
    const auto row = selected_row();
    const std::string message = to_gbk(编辑框5->text());
    if (const std::string refusal = sms_refusal(row.has_value(), message); !refusal.empty()) {
        message_box::show(from_gbk(refusal));
        return;
    }
    按钮5->setEnabled(false);
    workers_.run<ServiceAnswer>(
        this,
        [c = credentials(session_), number = row->cells[kNumberColumn], project = row->cells[kProjectColumn], message,
         stop = workers_.stop_flag()] { return endpoints::send_sms(c, number, project, message, stop); },
        [this](ServiceAnswer answer) {
            message_box::show(from_gbk(endpoints::shown_answer(answer)));
            按钮5->setEnabled(true);
        });
}

// ---- history ---------------------------------------------------------------------------------

void MainWindow::keep_history(const std::string& database_path) {
    if (history_) return;
    history_path_ = database_path;
    HistoryRecorder::Options options;
    options.path = database_path;
    options.keep_days = load_extended_settings(settings_).history_days;
    // Never waits for this thread: the destructor ends the recorder.
    options.on_notice = [this](HistoryNotice notice, const std::string& set_aside_as) {
        QMetaObject::invokeMethod(
            this, [this, notice, set_aside_as] { show_history_notice(notice, set_aside_as); }, Qt::QueuedConnection);
    };
    options.code_of = [file = settings_](const std::string& text, const std::string& state, const std::string& number) {
        return history_code(text, state, number, click_settings_of(file));
    };
    history_ = std::make_unique<HistoryRecorder>(std::move(options));
    poll_port_.set_recorder(history_.get());
}

void MainWindow::record_rental(RowId id, const NewNumberRow& row) {
    if (!history_) return;
    RentalFacts facts;
    facts.account = session_.user_name();
    facts.project_id = row.project_id;
    // The project's name as the catalogue has it now: the selected one, or found by its id.
    const ProjectTable& projects = session_.projects;
    const auto selected = filters::selected_row(session_, 组合框1->currentIndex());
    if (selected && *selected < projects.ids.size() && projects.ids[*selected] == row.project_id) {
        facts.project_name = projects.names[*selected];
    } else {
        for (std::size_t i = 0; i < projects.ids.size() && i < projects.names.size(); ++i)
            if (!row.project_id.empty() && projects.ids[i] == row.project_id) {
                facts.project_name = projects.names[i];
                break;
            }
    }
    facts.region = row.region;
    facts.operator_name = row.operator_name;
    facts.number = row.number;
    history_->rented(id, std::move(facts));
}

void MainWindow::restore_numbers() {
    if (!history_) return;
    const std::int32_t minutes =
        text_to_int(verification_reader(settings_)(settings_keys::verification_key(settings_keys::kPollDuration)));
    const std::uint64_t clears = list_clears_;
    history_->restore(session_.user_name(), minutes, [this, clears](std::vector<RestoredRow> rows) {
        QMetaObject::invokeMethod(
            this, [this, clears, rows = std::move(rows)]() mutable { put_back(clears, std::move(rows)); },
            Qt::QueuedConnection);
    });
}

void MainWindow::put_back(std::uint64_t clears, std::vector<RestoredRow> rows) {
    if (!history_) return;
    // A new acquisition emptied the list meanwhile: the old rows stay out of it.
    if (clears != list_clears_) {
        std::vector<std::int64_t> records;
        for (const RestoredRow& r : rows) records.push_back(r.record_id);
        history_->release(std::move(records));
        emit numbers_restored(0);
        return;
    }
    std::vector<std::pair<RowId, std::int64_t>> shown;
    for (const RestoredRow& r : rows) {
        const RowId id = rows_.append(r.row);
        if (!r.code.empty() || !r.state.empty()) rows_.write_result(id, r.code, r.state);
        shown.emplace_back(id, r.record_id);
    }
    history_->adopt(std::move(shown));
    emit numbers_restored(static_cast<int>(rows.size()));
}

void MainWindow::show_history_notice(HistoryNotice notice, const std::string& set_aside_as) {
    switch (notice) {
    case HistoryNotice::set_aside:
        message_box::show(QStringLiteral("历史记录文件已损坏或无法打开,已改名为 %1 保留,并新建了历史记录。")
                              .arg(QFileInfo(QFile::decodeName(QByteArray::fromStdString(set_aside_as))).fileName()));
        break;
    case HistoryNotice::read_only:
        message_box::show(QStringLiteral("历史记录文件是只读的,本次运行不记录号码。"));
        break;
    case HistoryNotice::unavailable:
        message_box::show(QStringLiteral("历史记录文件无法打开,本次运行不记录号码。"));
        break;
    case HistoryNotice::unwritable:
        message_box::show(QStringLiteral("历史记录无法写入(磁盘已满?),部分号码没有记录。"));
        break;
    case HistoryNotice::foreign:
        message_box::show(QStringLiteral("历史记录文件是链接或属于其他用户,没有打开,本次运行不记录号码。"));
        break;
    }
}

void MainWindow::open_history() {
    if (history_window_) {
        history_window_->showNormal();
        history_window_->raise();
        history_window_->activateWindow();
        return;
    }
    // A window of its own (no parent), deleted when closed.
    history_window_ = new HistoryWindow(history_path_, load_extended_settings(settings_).history_days, settings_);
    history_window_->show();
}

}  // namespace quorvel
