// What quorvel-keyring.so offers quorvel-cli: the desktop's password store, asked and waited
// for. Plain C, so that quorvel-cli includes no Qt; texts are NUL-terminated GBK, as the store's
// keys and passwords are elsewhere in the client.
#pragma once

extern "C" {

// The password kept under `key`, waited for up to `timeout_ms`: a text made with malloc that the
// caller frees, or NULL when there is none or the store did not answer.
using QuorvelKeyringLoad = char* (*)(const char* key, int timeout_ms);
// Keeps `password` under `key` (the empty text removes it) and waits up to `timeout_ms`: 1 when
// the store kept it, else 0.
using QuorvelKeyringSave = int (*)(const char* key, const char* password, int timeout_ms);
// Ends what the module started (its Qt application) before the program ends.
using QuorvelKeyringClose = void (*)();
}

// The module's file and the names of its functions.
inline constexpr const char* kKeyringModuleName = "quorvel-keyring.so";
inline constexpr const char* kKeyringLoadName = "quorvel_keyring_load";
inline constexpr const char* kKeyringSaveName = "quorvel_keyring_save";
inline constexpr const char* kKeyringCloseName = "quorvel_keyring_close";
