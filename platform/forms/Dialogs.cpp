/*
 * Publishes the save dialog's stored properties by name and forwards both dialogs to the services
 * installed in Application, so Application must exist before either one is run.
 */
#include "platform/forms/Dialogs.h"

#include "platform/classes/ClassInfo.h"
#include "platform/forms/Forms.h"

namespace {
constexpr TPropInfo kSaveDialogProps[] = {
    T_PROP("DefaultExt", &TSaveDialog::SetDefaultExt),   T_PROP("Filter", &TSaveDialog::SetFilter),
    T_PROP("FilterIndex", &TSaveDialog::SetFilterIndex), T_PROP("FileName", &TSaveDialog::SetFileName),
    T_PROP("InitialDir", &TSaveDialog::SetInitialDir),   T_PROP("Title", &TSaveDialog::SetTitle),
    T_PROP("Options", &TSaveDialog::SetOptions),
};
}  // namespace

constinit const TClassInfo TSaveDialog::ClassInfo_ = ComponentClass<TSaveDialog>("TSaveDialog", kSaveDialogProps);

// With the model services of Forms.cpp this returns false at once and FileName keeps its value.
bool TSaveDialog::Execute() { return Application->Services()->ExecuteSaveDialog(this); }

bool SelectDirectory(const std::string& title, const std::string& root, std::string& directory)
{
  (void)root;  // the desktop is the only root this platform offers
  return Application->Services()->SelectDirectory(title, directory);
}
