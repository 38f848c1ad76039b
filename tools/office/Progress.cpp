/*
 * Draws a progress bar on the terminal's current line by erasing and rewriting it in place, while
 * finished lines scroll above it. FDrawn records whether a bar stands there, so Line and Finish
 * erase only then. Done merely counts; the new count shows at the next draw, from Tick or Line.
 */
#include "tools/office/Progress.h"

#include <unistd.h>

TProgress::TProgress(FILE* out, int total)
    : FOut(out), FTerminal(isatty(fileno(out))), FTotal(total), FStart(std::chrono::steady_clock::now())
{
}

void TProgress::Line(const std::string& text)
{
  if (FDrawn) std::fputs("\r\033[K", FOut);
  std::fprintf(FOut, "%s\n", text.c_str());
  FDrawn = false;
  if (FTerminal) Draw();
  std::fflush(FOut);
}

void TProgress::Done() { ++FDone; }

void TProgress::Tick()
{
  if (!FTerminal || std::chrono::steady_clock::now() - FLastDraw < std::chrono::milliseconds(200)) return;
  Draw();
}

void TProgress::Finish()
{
  if (FDrawn) std::fputs("\r\033[K", FOut);
  FDrawn = false;
  std::fflush(FOut);
}

void TProgress::Draw()
{
  const auto now = std::chrono::steady_clock::now();
  FLastDraw = now;
  const int width = 30;
  // Integer division: 5 of 12 desks fill 12 of 30 places. A total of zero shows a full bar.
  const int filled = FTotal ? FDone * width / FTotal : width;
  const double elapsed = std::chrono::duration<double>(now - FStart).count();
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '.');
  // The average time per finished desk times the desks remaining: 3 of 10 after 60 seconds gives
  // 140, "2:20 left".
  std::string left = FDone ? Clock(elapsed / FDone * (FTotal - FDone)) + " left" : "starting";
  std::fprintf(FOut, "\r\033[K[%s] %d/%d  %s  %s", bar.c_str(), FDone, FTotal, Clock(elapsed).c_str(), left.c_str());
  std::fflush(FOut);
  FDrawn = true;
}

std::string Clock(double seconds)
{
  const long s = static_cast<long>(seconds + 0.5);
  char b[32];
  if (s >= 3600) std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
  return b;
}
