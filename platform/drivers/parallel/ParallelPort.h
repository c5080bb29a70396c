#pragma once
// The parallel ports' shared settings, for the driver and the simulated
// printer: each port ("/dev/parallel/parallel1", "parallel2") sinks into
// its capture file "/var/parallel/<port>" (appended), unless a printer is
// attached: then "printer" names the Unix socket of parallel-printer
// (printer/ beside this driver).
// Settings of a port node (hwctl set NODE KEY VALUE):
//   printer-state   "ok" (default), "error" (writes fail with an I/O error)
//                   or "unplugged" (writes fail: no device)
//   timeout         microseconds a write waits for a printer that takes
//                   nothing (default 5 s); then it returns short
//   printer-stall   "1": the printer stops taking bytes
//   printer-take    the printer takes this many more bytes, then stalls

#define PARALLEL_FOLDER "/dev/parallel"
#define PARALLEL_CAPTURE_FOLDER "/var/parallel"
