// The client's font for every window: 12 px with a CJK family, so the Chinese captions fit
// their small controls. Call once after the QApplication exists.
#pragma once

namespace quorvel {

void set_client_font();

}  // namespace quorvel
