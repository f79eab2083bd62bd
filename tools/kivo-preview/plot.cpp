/*
 * Draws a plot through a module loaded at run time from the program's own folder, looking up its
 * entry point once per process and keeping that outcome, error text included, for every later
 * call.
 */
#include "plot.h"

#include "plot_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace {

// Loaded once and kept: the toolkit registers handlers at exit that must find its code.
DrawPlotFunction DrawingEntry(std::string& error)
{
    // The lambda runs once; once the entry is found the module is never closed, and a failed
    // lookup closes it but keeps dlerror's text.
    static const auto loaded = []() -> std::pair<DrawPlotFunction, std::string> {
        std::error_code failed;
        // The program's path comes from /proc, so the module is found beside it whatever the
        // working folder is.
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
        const std::string module = (program.parent_path() / kPlotModuleFile).string();
        void* handle = failed ? nullptr : dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return {nullptr, failed ? failed.message() : dlerror()};
        if (void* entry = dlsym(handle, kPlotEntryPoint))
            return {reinterpret_cast<DrawPlotFunction>(entry), {}};
        std::string missing = dlerror();
        dlclose(handle);
        return {nullptr, missing};
    }();
    error = loaded.second;
    return loaded.first;
}

} // namespace

std::string WritePlot(const std::string& path, const std::vector<Measurement>& sweep,
                      const std::optional<Measurement>& current)
{
    std::string error;
    const DrawPlotFunction draw = DrawingEntry(error);
    if (!draw)
        return "cannot draw plots: " + error;
    // The module reports only success or failure, so a failure is put as the path that could not
    // be written.
    return draw(path, sweep, current) ? std::string() : "cannot write " + path;
}
