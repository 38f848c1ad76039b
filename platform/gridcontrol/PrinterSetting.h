// How a host hands its printer setting to the modules it loads: each module
// has its own grid engine, so the setting travels in the process environment,
// which every module reads at its unit initialisation. The value is a PDF file
// that stands for the printer; unset or empty means the default printer.
#pragma once

inline constexpr char kPrinterPdfVariable[] = "TALVENOR_PRINTER_PDF";
