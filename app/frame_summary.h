// The run's summary on standard error: how many frames were drawn, the
// median frame rate with its least and greatest, the mean frame time and
// its 99th percentile, and the first frame apart (it pays for the
// runtime's and the window's lazy set-up). The figures are
// the library's own "fps" lines: standard output goes through a pipe whose
// reader passes every byte on unchanged and reads the rates as they pass.
#ifndef FRAME_SUMMARY_H
#define FRAME_SUMMARY_H

// Turns standard output into the pipe; returns false, with errno set,
// where that cannot be done, and standard output is then left as it was.
bool start_frame_log();

// Puts standard output back and waits for the reader to pass on what is
// left; then, where any frame was drawn, prints the summary, once. Also
// run at exit, so the library's ERROR line still comes out when a checked
// call ends the process.
void finish_frame_log();

#endif
