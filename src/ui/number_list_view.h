// The number list 超级列表框1: a view of a NumberListModel over the window's NumberList store,
// with what is done on its rows. The boxes beside the list (编辑框3, 编辑框4) show the selected
// row as it is now, and nothing without a selection; a click or Enter also copies as the
// settings say (Up and Down do not). The right-click menu "取号" acts on the row it was opened
// on: copy, blacklist, and remove the rows that are over.
//
// The boxes belong to the window (编辑框3 also shows the project's price); the list writes
// them only when it shows a row. Blacklist requests run on the window's WorkerPool.
#pragma once

#include <QTreeView>
#include <functional>
#include <optional>
#include <unordered_set>

#include "client/code_poll.h"
#include "client/list_actions.h"
#include "client/number_rows.h"
#include "http/endpoints.h"
#include "settings/settings_file.h"

class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace quorvel {

class NumberListModel;
class WorkerPool;

class NumberListView : public QTreeView {
    Q_OBJECT
public:
    // `rows` and `workers` must outlive the view; `credentials` gives the login of the moment.
    NumberListView(NumberList& rows, WorkerPool& workers, std::function<Credentials()> credentials,
                   SettingsFile settings, QWidget* parent);

    // The boxes that show the selected row: its number and its text. Without a selection the
    // number box shows `idle_text` (the price of the project chosen).
    void set_detail_boxes(QLineEdit* number_box, QPlainTextEdit* text_box, std::function<QString()> idle_text);

    // What a click uses, read afresh, with the person's own rule for codes without the keyword.
    ClickSettings click_settings() const;
    // The selected row as the store holds it now.
    std::optional<NumberRow> selected_row() const;
    // Removes the rows a rental run may take away (row_is_over); how many went.
    int remove_finished_rows();
    // Once the list has its width: in Chinese the design's columns; in another language each
    // column as wide as its title (the state also its words) needs, and the columns fill the
    // list, the 验证码 column taking what is left.
    void fit_columns();

signals:
    // Rows written by another thread (the code poll) are now shown.
    void rows_rendered();
    // The service blacklisted the row, and it left the list.
    void row_blacklisted(RowId id);
    // The row left the list as one the person is done with.
    void row_removed(RowId id);
    // The service refused a blacklist request: the login expired.
    void login_expired();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The row menu from the keyboard: on the current row, opened under it.
    void open_menu_at_current_row();
    int remove_rows(const std::function<bool(const NumberRow&)>& which);
    void row_clicked();
    // The selected row's number and text in the boxes, copied when `copy`.
    void show_selected_row(bool copy);
    void copy_selected(CopyAction action);
    void blacklist_selected();

    NumberList& rows_;
    WorkerPool& workers_;
    std::function<Credentials()> credentials_;
    const SettingsFile settings_;
    NumberListModel* model_ = nullptr;
    QMenu* 取号 = nullptr;
    QLineEdit* number_box_ = nullptr;
    QPlainTextEdit* text_box_ = nullptr;
    std::function<QString()> idle_text_;
    QString shown_number_;                    // what 编辑框3 shows of the selected row
    bool removing_selected_ = false;          // the selected row is leaving the model
    std::unordered_set<RowId> blacklisting_;  // rows whose blacklist request is in flight
};

}  // namespace quorvel
