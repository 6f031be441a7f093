#include "ui/number_list_view.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <utility>

#include "client/code_finder.h"
#include "client/code_poll.h"
#include "settings/extended_settings.h"
#include "text/text.h"
#include "ui/clipboard.h"
#include "ui/core_text.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/number_list_model.h"
#include "ui/translations.h"
#include "ui/worker_pool.h"

namespace quorvel {

NumberListView::NumberListView(NumberList& rows, WorkerPool& workers, std::function<Credentials()> credentials,
                               SettingsFile settings, QWidget* parent)
    : QTreeView(parent),
      rows_(rows),
      workers_(workers),
      credentials_(std::move(credentials)),
      settings_(std::move(settings)) {
    model_ = new NumberListModel(rows_, this);
    connect(model_, &NumberListModel::rows_rendered, this, &NumberListView::rows_rendered);
    // Connected before the view's own handlers: a single-selection view selects the next row
    // when the selected one goes, which the person did not choose. Nothing is shown meanwhile,
    // and afterwards nothing is selected: the boxes show the price again.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        removing_selected_ = !selected.isEmpty() && selected.first().row() >= first && selected.first().row() <= last;
    });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!std::exchange(removing_selected_, false)) return;
        selectionModel()->clear();
        show_selected_row(false);
    });
    model_->set_row_note([this](const NumberRow& row) {
        const FoundCode shown =
            shown_code(row.cells[kNumberColumn], row.cells[kCodeColumn], row.cells[kStateColumn], click_settings());
        // One marked line each.
        QStringList lines;
        if (row.cells[kStateColumn] == state_received() && shown.code.empty() && shown.candidates.empty() &&
            !shown.bad_pattern)
            lines << tr("没有找到验证码");
        for (const std::string& line : split(code_rule_note(shown), "\n")) lines << shown_core(line);
        return lines.join(QLatin1Char('\n'));
    });
    setModel(model_);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    for (std::size_t column = 0; column < kColumnCount; ++column)
        setColumnWidth(static_cast<int>(column), number_column_widths()[column]);

    // clicked: left button only, after the click has selected the row.
    connect(this, &QAbstractItemView::clicked, this, &NumberListView::row_clicked);
    connect(this, &QAbstractItemView::activated, this, &NumberListView::row_clicked);
    // The boxes show the selected row as it is now: another row chosen (Up and Down show it
    // as a click does; copying stays a click, or Enter), the row changed by the poll, or gone.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { show_selected_row(false); });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        const QModelIndexList selected = selectionModel()->selectedRows();
        if (!selected.isEmpty() && selected.first().row() >= from.row() && selected.first().row() <= to.row())
            show_selected_row(false);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { show_selected_row(false); });

    取号 = new QMenu(tr("取号"), this);
    取号->setObjectName(QStringLiteral("取号"));
    connect(取号->addAction(tr("复制手机号")), &QAction::triggered, this,
            [this] { copy_selected(CopyAction::number); });
    connect(取号->addAction(tr("复制验证码")), &QAction::triggered, this, [this] { copy_selected(CopyAction::code); });
    connect(取号->addAction(tr("复制手机号加验证码")), &QAction::triggered, this,
            [this] { copy_selected(CopyAction::number_and_code); });
    connect(取号->addAction(tr("加入黑名单")), &QAction::triggered, this, &NumberListView::blacklist_selected);
    取号->addSeparator();
    connect(取号->addAction(tr("清除已结束的号码")), &QAction::triggered, this,
            [this] { remove_rows([](const NumberRow& row) { return !is_waiting(row.cells[kStateColumn]); }); });
}

void NumberListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        open_menu_at_current_row();
        return;
    }
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    // A row reached with the keys has been looked at, as a clicked one.
    if (const auto row = selected_row(); row && currentIndex() != before) rows_.mark_seen(row->id);
}

void NumberListView::fit_columns() {
    if (current_language() == Language::chinese) return;
    const int padding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header()) + 8;
    const QFontMetrics titles(header()->font()), cells(font());
    int others = 0;
    for (std::size_t column = 0; column < kColumnCount; ++column) {
        int width = std::max(number_column_widths()[column],
                             titles.horizontalAdvance(shown_core(number_column_titles()[column])) + padding);
        if (column == kStateColumn)
            for (const std::string* state :
                 {&state_failed(), &state_received(), &state_sent(), &state_timed_out(), &state_released()})
                width = std::max(width, cells.horizontalAdvance(shown_core(*state)) + padding);
        setColumnWidth(static_cast<int>(column), width);
        if (column != kCodeColumn) others += width;
    }
    const int room = width() - 2 * frameWidth();
    constexpr int kLeastCodeWidth = 120;
    setColumnWidth(static_cast<int>(kCodeColumn), std::max(kLeastCodeWidth, room - others));
    // The last column takes what a scroll bar leaves, never a scroll bar of its own.
    header()->setStretchLastSection(true);
}

void NumberListView::contextMenuEvent(QContextMenuEvent* event) {
    // The desktop turns the Menu key into a context menu request at the mouse pointer, which
    // may be anywhere on the screen: from the keyboard the menu belongs to the current row.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (!取号->isVisible()) open_menu_at_current_row();
        return;
    }
    // The items act on the row the menu was opened on: it becomes the selected one (none when
    // the click was below the rows).
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid())
        setCurrentIndex(index);
    else
        clearSelection();
    取号->popup(QCursor::pos());
}

void NumberListView::open_menu_at_current_row() {
    // It acts on the current row, as on a right-clicked one, and opens under it.
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(current);
    } else {
        clearSelection();
    }
    const QRect row = visualRect(current.siblingAtColumn(0));  // under the row's start, whichever cell is current
    取号->popup(viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
}

void NumberListView::set_detail_boxes(QLineEdit* number_box, QPlainTextEdit* text_box,
                                      std::function<QString()> idle_text) {
    number_box_ = number_box;
    text_box_ = text_box;
    idle_text_ = std::move(idle_text);
}

ClickSettings NumberListView::click_settings() const { return click_settings_of(settings_); }

std::optional<NumberRow> NumberListView::selected_row() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    // The row as the store holds it now, by identity.
    const auto shown = model_->row_at(selected.first().row());
    return shown ? rows_.find(shown->id) : std::nullopt;
}

int NumberListView::remove_finished_rows() {
    return remove_rows([](const NumberRow& row) { return row_is_over(row.cells[kStateColumn], row.code_seen); });
}

int NumberListView::remove_rows(const std::function<bool(const NumberRow&)>& which) {
    const std::vector<RowId> removed = rows_.remove_if(which);
    for (RowId id : removed) emit row_removed(id);
    return static_cast<int>(removed.size());
}

void NumberListView::row_clicked() {
    show_selected_row(true);
    if (const auto row = selected_row()) rows_.mark_seen(row->id);
}

void NumberListView::show_selected_row(bool copy) {
    if (removing_selected_) return;
    const auto row = selected_row();
    if (!row) {
        // Nothing selected, no row shown: 编辑框3 shows the price again.
        if (number_box_ && number_box_->text() == shown_number_)
            number_box_->setText(idle_text_ ? idle_text_() : QString());
        if (text_box_) text_box_->clear();
        shown_number_.clear();
        return;
    }
    // The settings are read afresh at every click.
    const RowClick click =
        click_row(row->cells[kNumberColumn], row->cells[kCodeColumn], row->cells[kStateColumn], click_settings());
    shown_number_ = from_gbk(click.number_box);
    if (number_box_) number_box_->setText(shown_number_);
    if (copy)
        for (const std::string& text : click.clipboard) put_on_clipboard(text);  // no message either way
    // Unchanged text is not set again: the person may be selecting in it.
    const QString text = from_gbk(click.code_box);
    if (text_box_ && text_box_->toPlainText() != text) text_box_->setPlainText(text);
    // A code in the box has been shown to the person, however the row came to be shown.
    if (text_box_ && row->cells[kStateColumn] == state_received()) rows_.mark_seen(row->id);
}

void NumberListView::copy_selected(CopyAction action) {
    const auto row = selected_row();
    const std::string number = row ? row->cells[kNumberColumn] : std::string();
    // The code, not the message that holds it, nor a failed row's answer.
    const std::string code =
        row ? copied_code(number, row->cells[kCodeColumn], row->cells[kStateColumn], click_settings()) : std::string();
    const auto plan = plan_copy(action, row.has_value(), number, code);
    if (!plan) {
        // An SMS came, but nothing in it is a code: say so rather than do nothing.
        if (action == CopyAction::code && row &&
            received_without_code(number, row->cells[kCodeColumn], row->cells[kStateColumn], click_settings()))
            message_box::show(tr("没有找到验证码"));
        return;
    }
    const bool copied = put_on_clipboard(plan->text);
    if (copied && action != CopyAction::number && !code.empty()) rows_.mark_seen(row->id);
    message_box::show(shown_core(copy_message(*plan, copied)));
}

void NumberListView::blacklist_selected() {
    const auto row = selected_row();
    if (!row) return;
    // One request per row at a time; the menu stays usable for the others meanwhile.
    if (!blacklisting_.insert(row->id).second) return;
    const RowId id = row->id;
    workers_.run<ServiceAnswer>(
        this,
        [c = credentials_(), number = row->cells[kNumberColumn], project = row->cells[kProjectColumn],
         stop = workers_.stop_flag()] { return endpoints::blacklist_number(c, number, project, stop); },
        [this, id](ServiceAnswer answer) {
            blacklisting_.erase(id);
            if (answer.reached() && endpoints::login_expired(answer.text)) {
                emit login_expired();
                return;
            }
            // The row chosen, wherever it stands now (rows above it may have gone meanwhile).
            if (answer.reached() && blacklist_removes_row(answer.text)) {
                rows_.remove(id);
                emit row_blacklisted(id);
            }
            message_box::show(shown(endpoints::shown_answer(answer)));
        });
}

}  // namespace quorvel
