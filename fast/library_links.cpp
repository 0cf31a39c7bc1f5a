#include "library_links.h"

#include "cpu_device_layer.h"
#include "parallel_fill.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the library's slots held: the loader's entries, or whatever a
// preloaded library put in front of them.
decltype(&clGetPlatformIDs) next_get_platform_ids = nullptr;
decltype(&clGetDeviceIDs) next_get_device_ids = nullptr;
decltype(&clEnqueueNDRangeKernel) next_enqueue_nd_range_kernel = nullptr;
decltype(&clEnqueueFillBuffer) next_enqueue_fill_buffer = nullptr;
decltype(&clReleaseContext) next_release_context = nullptr;

cl_int routed_get_platform_ids(cl_uint num_entries, cl_platform_id *platforms,
                               cl_uint *num_platforms)
{
    return layer_get_platform_ids(next_get_platform_ids, num_entries, platforms, num_platforms);
}

cl_int routed_get_device_ids(cl_platform_id platform, cl_device_type device_type,
                             cl_uint num_entries, cl_device_id *devices, cl_uint *num_devices)
{
    return layer_get_device_ids(next_get_device_ids, platform, device_type, num_entries, devices,
                                num_devices);
}

cl_int routed_enqueue_nd_range_kernel(cl_command_queue queue, cl_kernel kernel, cl_uint work_dim,
                                      const size_t *global_offset, const size_t *global_size,
                                      const size_t *local_size, cl_uint event_count,
                                      const cl_event *wait_list, cl_event *event)
{
    return layer_enqueue_nd_range_kernel(next_enqueue_nd_range_kernel, queue, kernel, work_dim,
                                         global_offset, global_size, local_size, event_count,
                                         wait_list, event);
}

cl_int routed_enqueue_fill_buffer(cl_command_queue queue, cl_mem buffer, const void *pattern,
                                  size_t pattern_size, size_t offset, size_t size,
                                  cl_uint event_count, const cl_event *wait_list, cl_event *event)
{
    return parallel_fill_buffer(next_enqueue_fill_buffer, queue, buffer, pattern, pattern_size,
                                offset, size, event_count, wait_list, event);
}

// The fill's kernel holds the context: it goes first, so that the
// library's release is the context's last, as without the companion.
cl_int routed_release_context(cl_context context)
{
    if (next_release_context == nullptr) {
        return CL_INVALID_OPERATION;
    }
    release_parallel_fill(context);
    return next_release_context(context);
}

// The library's calls that are routed, one row each: the entry point's
// name, the function written into the library's slots for it, and where
// what those slots held is kept for that function to forward to. Routing
// another call takes a row here, its next_ pointer and its routed_
// function above.
struct routed_call {
    const char *name;
    void *routed;
    void **next;
};

const routed_call routed_calls[] = {
    {"clGetPlatformIDs", reinterpret_cast<void *>(&routed_get_platform_ids),
     reinterpret_cast<void **>(&next_get_platform_ids)},
    {"clGetDeviceIDs", reinterpret_cast<void *>(&routed_get_device_ids),
     reinterpret_cast<void **>(&next_get_device_ids)},
    {"clEnqueueNDRangeKernel", reinterpret_cast<void *>(&routed_enqueue_nd_range_kernel),
     reinterpret_cast<void **>(&next_enqueue_nd_range_kernel)},
    {"clEnqueueFillBuffer", reinterpret_cast<void *>(&routed_enqueue_fill_buffer),
     reinterpret_cast<void **>(&next_enqueue_fill_buffer)},
    {"clReleaseContext", reinterpret_cast<void *>(&routed_release_context),
     reinterpret_cast<void **>(&next_release_context)},
};

// The library as it lies in memory: its load address, its dynamic section,
// the span of its segments and the part that is read-only once relocated.
struct mapped_library {
    ElfW(Addr) base;
    const ElfW(Dyn) *dynamic;
    uintptr_t start, end;
    uintptr_t relro_start, relro_end;
};

int find_segments(struct dl_phdr_info *info, size_t, void *data)
{
    mapped_library &library = *static_cast<mapped_library *>(data);
    if (info->dlpi_addr != library.base) {
        return 0;
    }
    bool same_object = false;
    library.start = UINTPTR_MAX;
    library.end = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        uintptr_t to = from + segment.p_memsz;
        if (segment.p_type == PT_LOAD) {
            library.start = from < library.start ? from : library.start;
            library.end = to > library.end ? to : library.end;
        } else if (segment.p_type == PT_GNU_RELRO) {
            library.relro_start = from;
            library.relro_end = to;
        } else if (segment.p_type == PT_DYNAMIC) {
            same_object = from == reinterpret_cast<uintptr_t>(library.dynamic);
        }
    }
    return same_object ? 1 : 0;
}

// A pointer entry of the dynamic section, or 0. The loader relocates these
// in place on most targets; one left as an offset lies below the load
// address.
ElfW(Addr) dynamic_pointer(const mapped_library &library, ElfW(Sxword) tag)
{
    for (const ElfW(Dyn) *d = library.dynamic; d->d_tag != DT_NULL; d++) {
        if (d->d_tag == tag) {
            ElfW(Addr) address = d->d_un.d_ptr;
            return address < library.base ? address + library.base : address;
        }
    }
    return 0;
}

ElfW(Xword) dynamic_value(const mapped_library &library, ElfW(Sxword) tag)
{
    for (const ElfW(Dyn) *d = library.dynamic; d->d_tag != DT_NULL; d++) {
        if (d->d_tag == tag) {
            return d->d_un.d_val;
        }
    }
    return 0;
}

// Every slot through which the library calls or reads the named symbol.
std::vector<void **> slots_of(const mapped_library &library, const char *name)
{
    auto symbols = reinterpret_cast<const ElfW(Sym) *>(dynamic_pointer(library, DT_SYMTAB));
    auto names = reinterpret_cast<const char *>(dynamic_pointer(library, DT_STRTAB));
    std::vector<void **> slots;
    if (symbols == nullptr || names == nullptr) {
        return slots;
    }
    const ElfW(Sxword) tables[][2] = {{DT_JMPREL, DT_PLTRELSZ}, {DT_RELA, DT_RELASZ}};
    for (const auto &table : tables) {
        auto relocations = reinterpret_cast<const ElfW(Rela) *>(dynamic_pointer(library, table[0]));
        size_t count = dynamic_value(library, table[1]) / sizeof(ElfW(Rela));
        for (size_t i = 0; relocations != nullptr && i < count; i++) {
            ElfW(Xword) type = ELF64_R_TYPE(relocations[i].r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) {
                continue;
            }
            const ElfW(Sym) &symbol = symbols[ELF64_R_SYM(relocations[i].r_info)];
            if (strcmp(names + symbol.st_name, name) == 0) {
                slots.push_back(reinterpret_cast<void **>(library.base + relocations[i].r_offset));
            }
        }
    }
    return slots;
}

// A routed call and the library's slots for it.
struct link {
    const routed_call *call;
    std::vector<void **> slots;
};

// The relocations read here are x86-64's (its 64-bit ABI); elsewhere the
// slots would be named by other types, and routing says which processor
// this is rather than that no slot was found.
#if defined(__x86_64__) && defined(__LP64__)
std::string unread_processor()
{
    return "";
}
#else
std::string unread_processor()
{
    struct utsname system;
    std::string machine = uname(&system) == 0 ? system.machine : "an unknown processor";
    return "librasterizer_fast reads the library's links in its 64-bit x86-64 build only; this "
           "is a " + std::to_string(sizeof(void *) * 8) + "-bit build on " + machine;
}
#endif

// The library that was routed, once it is: which copy, where another is
// loaded too.
const struct link_map *routed_library = nullptr;

// Finds librasterizer as its dynamic loader knows it: the library this one
// was linked against, by its SONAME (in this library's own link-map
// namespace, where dlopen() looks).
std::string find_library(mapped_library &library, const struct link_map *&found)
{
    void *handle = dlopen(RASTERIZER_LIBRARY_SONAME, RTLD_LAZY | RTLD_NOLOAD);
    struct link_map *map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return RASTERIZER_LIBRARY_SONAME " is not loaded";
    }
    library = mapped_library{map->l_addr, map->l_ld, 0, 0, 0, 0};
    found = map;
    // The handle only looked the library up: it is loaded for as long as
    // this library is, which depends on it.
    dlclose(handle);
    if (dl_iterate_phdr(find_segments, &library) == 0) {
        return "the segments of " RASTERIZER_LIBRARY_SONAME " are not found";
    }
    return "";
}

// The slots' pages made writable or back to read-only (where they lie in
// the part that is read-only once relocated; the rest are writable anyway).
bool protect_slots(const mapped_library &library, const std::vector<link> &links, bool writable)
{
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (const link &l : links) {
        for (void **slot : l.slots) {
            uintptr_t at = reinterpret_cast<uintptr_t>(slot);
            if (at < library.relro_start || at >= library.relro_end) {
                continue;
            }
            void *start = reinterpret_cast<void *>(at & ~(page - 1));
            int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
            if (mprotect(start, page, protection) != 0) {
                return false;
            }
        }
    }
    return true;
}

std::string route_once()
{
    std::string problem = unread_processor();
    if (!problem.empty()) {
        return problem;
    }
    mapped_library library{};
    const struct link_map *map = nullptr;
    problem = find_library(library, map);
    if (!problem.empty()) {
        return problem;
    }
    std::vector<link> links;
    for (const routed_call &call : routed_calls) {
        links.push_back({&call, {}});
    }
    // All or nothing: every slot found and bound before any is written.
    for (link &l : links) {
        const char *name = l.call->name;
        l.slots = slots_of(library, name);
        if (l.slots.empty()) {
            return std::string("no link of " RASTERIZER_LIBRARY_SONAME " to ") + name;
        }
        for (void **slot : l.slots) {
            uintptr_t target = reinterpret_cast<uintptr_t>(*slot);
            // A slot not bound yet points back into the library (its
            // procedure linkage table), which would rebind it on the first
            // call and undo the routing.
            if (target == 0 || (target >= library.start && target < library.end)) {
                return std::string(RASTERIZER_LIBRARY_SONAME "'s link to ") + name +
                       " is not bound yet (lazy binding)";
            }
            if (*l.call->next != nullptr && *l.call->next != *slot) {
                return std::string(RASTERIZER_LIBRARY_SONAME "'s links to ") + name +
                       " lead to different places";
            }
            *l.call->next = *slot;
        }
    }
    if (!protect_slots(library, links, true)) {
        protect_slots(library, links, false);
        return "the links of " RASTERIZER_LIBRARY_SONAME " cannot be written (mprotect refused)";
    }
    for (const link &l : links) {
        for (void **slot : l.slots) {
            // One aligned pointer store: a thread calling through the slot
            // meanwhile takes the old entry or the new one.
            __atomic_store_n(slot, l.call->routed, __ATOMIC_RELEASE);
        }
    }
    protect_slots(library, links, false);
    routed_library = map;
    return "";
}

// Whether the object's dynamic section names it by the library's SONAME.
bool is_library_copy(const struct link_map *object)
{
    if (object->l_ld == nullptr) {
        return false;
    }
    mapped_library mapped{object->l_addr, object->l_ld, 0, 0, 0, 0};
    auto names = reinterpret_cast<const char *>(dynamic_pointer(mapped, DT_STRTAB));
    for (const ElfW(Dyn) *d = object->l_ld; names != nullptr && d->d_tag != DT_NULL; d++) {
        if (d->d_tag == DT_SONAME) {
            return strcmp(names + d->d_un.d_val, RASTERIZER_LIBRARY_SONAME) == 0;
        }
    }
    return false;
}

// What a search of the loaded objects for other copies of the library
// found.
struct copy_search {
    const struct link_map *routed;
    std::string copies; // each copy's path, and where it lies
    int count;
};

// The copies in one link-map namespace's chain of objects.
void search_namespace(const struct link_map *first, copy_search &search)
{
    bool routed_here = false;
    for (const struct link_map *m = first; m != nullptr; m = m->l_next) {
        routed_here = routed_here || m == search.routed;
    }
    for (const struct link_map *m = first; m != nullptr; m = m->l_next) {
        if (m == search.routed || !is_library_copy(m)) {
            continue;
        }
        search.copies += (search.count == 0 ? "" : ", ") + std::string(m->l_name) +
                         (routed_here ? "" : " (in another link-map namespace)");
        search.count++;
    }
}

// Every namespace's objects, from the loader's list of namespaces (the
// extended rendezvous structure, r_version 2, once there is more than
// one). Called as dl_iterate_phdr()'s callback, once, only for the
// loader's lock it holds meanwhile: a dlopen() or dlclose() in another
// thread changes the chains under that lock.
int search_namespaces(struct dl_phdr_info *, size_t, void *data)
{
    copy_search &search = *static_cast<copy_search *>(data);
    auto spaces = reinterpret_cast<const struct r_debug_extended *>(&_r_debug);
    bool extended = spaces->base.r_version >= 2;
    for (; spaces != nullptr; spaces = extended ? spaces->r_next : nullptr) {
        search_namespace(spaces->base.r_map, search);
    }
    return 1;
}

} // namespace

std::string route_library_calls()
{
    static std::once_flag once;
    static std::string problem;
    std::call_once(once, [] { problem = route_once(); });
    return problem;
}

std::string unrouted_copies()
{
    if (routed_library == nullptr) {
        return "";
    }
    copy_search search{routed_library, "", 0};
    dl_iterate_phdr(search_namespaces, &search);
    if (search.count == 0) {
        return "";
    }
    return (search.count == 1 ? "another copy of " RASTERIZER_LIBRARY_SONAME " is loaded, "
                              : "other copies of " RASTERIZER_LIBRARY_SONAME " are loaded, ") +
           search.copies +
           ", whose render() draws as without librasterizer_fast (the first GPU of the first "
           "platform, its own kernel); only " + std::string(routed_library->l_name) +
           " is routed";
}
