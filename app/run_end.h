// How a run of the program ends, besides the window's close button: after
// a number of frames (--frames), on Esc or q in the window, and on SIGINT
// or SIGTERM, the first after the frame under way and a second at once.
//
// The library's frame loop ends on an SDL_QUIT event that it finds when it
// drains SDL's events, once a frame, after the frame's GPU work. The
// program defines SDL_PollEvent in front of SDL's own (the library's calls
// reach the program's definition first), so it can count those drains,
// answer a drain with SDL_QUIT when the run is to end, and hand a key press
// of Esc or q to the library as SDL_QUIT.
#ifndef RUN_END_H
#define RUN_END_H

// The run ends in the drain of this frame (1 for the first); 0, as at the
// start, for no limit.
void end_after_frames(long frames);

// SIGINT and SIGTERM: before render() is under way they end the process at
// once (the start-up check or the self-test has no frame to finish), then
// the first ends the run after the frame under way and a second one, 0.3 s
// or more after the first, ends the process at once, with exit status 128 +
// the signal's number. One that comes sooner is the same request twice (GNU
// timeout signals the program and then its process group) and is ignored. A signal
// ignored from the start stays ignored. Call before anything starts the
// OpenCL runtime or SDL, which keep a handler they find in place.
void install_quit_signal_handlers(const char *program);

// From here on a first signal waits for the frame under way.
void mark_render_under_way();

#endif
