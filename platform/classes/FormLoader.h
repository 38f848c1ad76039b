// The loader of stored form descriptions: creates components by class name
// from the platform's class registry, sets properties by name through each
// class's property table, fixes references once the tree is read, and binds
// event handlers by method name, most derived class first.
#pragma once

#include <string_view>

#include "platform/classes/Component.h"

// Applies the stored descriptions of ROOT's class and of its ancestors,
// ancestor first. Raises EFilerError naming the file, the line and the name
// for any unknown class, property, value, component or method.
void InitInheritedComponent(TComponent* root);

// Applies one description to ROOT; a description that begins with
// "inherited" applies on top of what ROOT already holds.
void LoadFormDescription(TComponent* root, std::string_view text, std::string_view fileName);

// The registry of classes that descriptions may create, one per module.
// RegisterClass refuses a second class of the same name with EFilerError.
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
TClass GetClass(std::string_view name);
void ClassesFinalization();
