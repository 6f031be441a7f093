// Qt's own texts (the standard buttons of a message box, the edit boxes' menus) in Chinese,
// like every other text of the client, whatever the desktop's language.
#pragma once

namespace quorvel {

// Loads Qt's Chinese translations into the application; false when they are not installed
// (the texts then stay English).
bool install_qt_translations();

}  // namespace quorvel
