/*
 * Builds a file dialog drawn by Qt itself, with a proxy model laid over its file list that
 * rewrites the text of the date column and passes the rest through.
 */
#include "ui/file_dialog.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace quorvel {

namespace {

// Qt's file list writes its dates in the desktop's format; these follow the client's.
class ClientDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override {
        // Other roles and columns, or a source that is no QFileSystemModel, fall through to the
        // base class.
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QFileDialog* client_file_dialog(QWidget* parent, const QString& title, const QString& directory,
                                const QString& filter) {
    auto* dialog = new QFileDialog(parent, title, directory, filter);
    // Set before setProxyModel(), which does nothing on a native dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setProxyModel(new ClientDates(dialog));
    return dialog;
}

}  // namespace quorvel
