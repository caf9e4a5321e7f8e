// How the desktop starts the command of a custom keybinding. GIO's headers
// use the word "signals", which Qt defines as a macro: include this one
// before any Qt header.
#pragma once

#include <gio/gdesktopappinfo.h>
#include <sys/wait.h>

#include <string>

namespace kelvara::testsupport {

// The settings daemon makes an application of a custom binding's command
// line (g_app_info_create_from_commandline) and launches it: the line is
// read as a desktop entry's Exec line, field codes ('%' and a letter)
// first, then split as the shell splits words. Waits for the program and
// gives its exit status; -1 when it could not be started.
inline int RunAsTheDesktopDoes(const std::string& commandLine) {
    GAppInfo* application = g_app_info_create_from_commandline(commandLine.c_str(), nullptr, G_APP_INFO_CREATE_NONE, nullptr);
    if (application == nullptr) return -1;
    GPid pid = 0;
    const GDesktopAppLaunchCallback started = [](GDesktopAppInfo*, GPid child, gpointer data) {
        *static_cast<GPid*>(data) = child;
    };
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(application), nullptr, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, started, &pid,
        nullptr);
    g_object_unref(application);
    int status = 0;
    if (!launched || pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvara::testsupport
