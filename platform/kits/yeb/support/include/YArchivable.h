#pragma once
// YArchivable: an object that can store itself in a message (an archive) and
// be rebuilt from one. An archive names its class in "class" (one value per
// level of the class hierarchy, the most derived first); instantiate_object
// finds the class's instantiation function and calls it.
//
// Classes are found in the table that register_instantiation_func fills, or
// else by their exported static `Instantiate(YMessage*)` in the loaded
// images (a global class Name exports `Name::Instantiate(YMessage*)`).

#include "ground/Status.h"
#include "ground/Types.h"

class YMessage;

class YArchivable {
public:
    YArchivable();
    explicit YArchivable(YMessage* from);
    virtual ~YArchivable();

    // Adds the class name to "class"; subclasses call their base first.
    virtual status_t Archive(YMessage* into, bool deep = true) const;
    static YArchivable* Instantiate(YMessage* from);

protected:
    // The name stored in "class": the object's demangled dynamic type.
    const char* ClassName() const;
};

typedef YArchivable* (*instantiation_func)(YMessage*);

// Rebuilds an object from an archive, or returns nullptr with errno set to
// Y_BAD_VALUE (no "class"), Y_NAME_NOT_FOUND (no such class) or the
// function's failure.
YArchivable* instantiate_object(YMessage* from, image_id* id = nullptr);
// True when "class" names `className` at any level.
bool validate_instantiation(YMessage* from, const char* className);
instantiation_func find_instantiation_func(const char* className);
instantiation_func find_instantiation_func(YMessage* archive);
// Makes a class known by name; a later call for the same name replaces it.
void register_instantiation_func(const char* className, instantiation_func func);
