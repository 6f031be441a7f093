// Where the client keeps its files. A portable install keeps them beside the executable; an
// installed client keeps them in the user's configuration folder. This is the one place that
// decides which.
#pragma once

#include <string>

namespace quorvel {

// The directory of the running executable. Empty when it cannot be found.
std::string program_directory();

// $XDG_CONFIG_HOME/quorvel when XDG_CONFIG_HOME is an absolute path, else $HOME/.config/quorvel
// (the home directory from the password database when HOME is unset or relative): the folder
// Qt calls AppConfigLocation for an application named "quorvel". Empty when no home is known.
std::string user_config_directory(const char* xdg_config_home, const char* home);
// $XDG_DATA_HOME/quorvel, else $HOME/.local/share/quorvel, by the same rules: the folder Qt calls
// AppDataLocation. Empty when no home is known.
std::string user_data_directory(const char* xdg_data_home, const char* home);

struct FileHome {
    // The files lie beside the executable.
    bool portable = false;
    // Where quorvelconfig.ini (and, in portable mode, quorvel.conf) lives; empty when neither
    // the program directory nor a home directory is known.
    std::string directory;
};

// Portable when `program_dir` is writable and holds "quorvelconfig.ini" or a file named
// "portable"; otherwise `config_dir`.
FileHome file_home(const std::string& program_dir, const std::string& config_dir);
// The same for this process: its program directory and the user's configuration folder as the
// environment names it.
FileHome file_home();

// Creates `dir` and any missing parent, each new one private to the user (0700, as the XDG
// rules ask of the configuration folder). True when the directory exists afterwards.
bool make_private_directories(const std::string& dir);

enum class FolderPrivacy {
    private_,   // nobody else may read or enter it
    tightened,  // it was open to others and held nothing but the client's files: now 0700
    open,       // others may read it, and it holds the person's other files too (or is not theirs)
};
// Makes the folder that keeps the client's files private where that harms nothing: a folder
// open to others is tightened only when every name in it is the client's (it begins with
// "quorvel" or with `own_name`, the settings file's name).
FolderPrivacy make_folder_private(const std::string& dir, const std::string& own_name);

}  // namespace quorvel
