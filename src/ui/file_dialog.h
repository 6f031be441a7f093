// The client's file dialog: Qt's own (never the desktop's, which speaks the desktop's
// language), with its dates in the client's language like the rest of it.
#pragma once

#include <QFileDialog>

namespace quorvel {

// A dialog that deletes itself when closed; the caller sets its mode and opens it.
QFileDialog* client_file_dialog(QWidget* parent, const QString& title, const QString& directory, const QString& filter);

}  // namespace quorvel
