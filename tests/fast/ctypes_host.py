"""A Python host of librasterizer_fast through ctypes, as a script would use
it: loads the libraries in the order given, makes the choice, counts the GPU
devices itself before and after (through the OpenCL loader, by ctypes too),
and draws one frame with render(), a second thread posting the quit a user
closing the window would once SDL's video is up.

Prints the same "key: value" lines as outside_host.cpp: status, cpu_for_gpu,
kernel, loader, before, after (GPU devices only; the shape of a launch is the
C hosts' part).

Usage: python3 ctypes_host.py fast-first|library-first FAST_LIBRARY LIBRARY
"""
import ctypes
import sys
import threading
import time


class Choice(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("kernel", ctypes.c_char_p),
                ("platform", ctypes.c_char_p), ("device", ctypes.c_char_p),
                ("cpu_for_gpu", ctypes.c_int), ("why", ctypes.c_char_p)]


CL_DEVICE_TYPE_GPU = 1 << 2
SDL_INIT_VIDEO = 0x20
SDL_QUIT = 0x100


def say(key, value):
    print(f"{key}: {value}", flush=True)


def gpu_devices(opencl):
    count = ctypes.c_uint(0)
    if opencl.clGetPlatformIDs(0, None, ctypes.byref(count)) != 0 or count.value == 0:
        return "no OpenCL platform"
    platforms = (ctypes.c_void_p * count.value)()
    opencl.clGetPlatformIDs(count.value, platforms, None)
    gpus = 0
    for platform in platforms:
        found = ctypes.c_uint(0)
        if opencl.clGetDeviceIDs(ctypes.c_void_p(platform), ctypes.c_uint64(CL_DEVICE_TYPE_GPU),
                                 0, None, ctypes.byref(found)) == 0:
            gpus += found.value
    return f"gpu devices {gpus}"


def post_quit_when_video_is_up(sdl):
    while sdl.SDL_WasInit(SDL_INIT_VIDEO) == 0:
        time.sleep(0.005)
    event = (ctypes.c_uint8 * 56)()  # SDL_Event: the type is its first 32 bits
    ctypes.c_uint32.from_buffer(event).value = SDL_QUIT
    sdl.SDL_PushEvent(event)


def main():
    order, fast_path, library_path = sys.argv[1:4]
    if order == "library-first":
        library = ctypes.CDLL(library_path)
        fast = ctypes.CDLL(fast_path)
    else:
        fast = ctypes.CDLL(fast_path)
        library = ctypes.CDLL(library_path)
    opencl = ctypes.CDLL("libOpenCL.so.1")
    sdl = ctypes.CDLL("libSDL2-2.0.so.0")
    say("loader", gpu_devices(opencl))
    say("before", gpu_devices(opencl))
    fast.rasterizer_use_fast_kernel.restype = ctypes.c_char_p
    fast.rasterizer_fast_last_choice.restype = ctypes.POINTER(Choice)
    fast.rasterizer_use_fast_kernel()
    choice = fast.rasterizer_fast_last_choice().contents
    say("status", choice.status)
    say("cpu_for_gpu", choice.cpu_for_gpu)
    say("kernel", choice.kernel.decode())
    say("after", gpu_devices(opencl))
    quitter = threading.Thread(target=post_quit_when_video_is_up, args=(sdl,))
    quitter.start()
    library.render()
    quitter.join()
    return 0


if __name__ == "__main__":
    sys.exit(main())
