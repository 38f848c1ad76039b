// The office run's progress on stderr: a line per desk done, and while
// stderr is a terminal a bar with the time left under those lines.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

class TProgress {
public:
  TProgress(FILE* out, int total);
  // A line above the bar.
  void Line(const std::string& text);
  // One more desk done.
  void Done();
  // Redraws the bar (at most a few times a second); nothing off a terminal.
  void Tick();
  // Takes the bar away.
  void Finish();

private:
  void Draw();
  FILE* FOut;
  bool FTerminal;
  int FTotal, FDone = 0;
  bool FDrawn = false;
  std::chrono::steady_clock::time_point FStart, FLastDraw;
};

// "1:05" for 65 seconds.
std::string Clock(double seconds);
