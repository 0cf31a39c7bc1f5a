// Linked into every executable of a sanitizer build. SDL unloads its video
// drivers at SDL_Quit and PoCL unloads compiled kernels; the memory those
// libraries still reach through their own globals would then show up in
// LeakSanitizer's exit report as leaked, with frames it can no longer name.
// Keeping every library mapped until the process ends leaves only real leaks
// in the report, named by module and function.
extern "C" __attribute__((visibility("default"))) int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
