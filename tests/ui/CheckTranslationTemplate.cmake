# The translation template holds the texts users read: each one must pass
# through tr() to be found there. Run as: cmake -DTS=<template> -P this file.
file(READ "${TS}" template)
foreach(text
    "Your selected file does not exist."
    "Your selected file exists in the list."
    "%1 of your selected files exist in the list."
    "Are you sure you want to clear the list?"
    "Please add a jpg file at least."
    "    &amp;Add                      "
    "Remove JPG"
    "Page No."
    "JPG File(s)"
    "Convert to PDF"
    "About %1"
    "Standard Version %1 (Build %2)"
    "Wrote %1, %2 pages"
    "Preview"
    "Page layout"
    "Protect with a &amp;password")
  string(FIND "${template}" "<source>${text}</source>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not in the translation template: ${text}")
  endif()
endforeach()
# A template, not a translation: no target language.
if(template MATCHES " language=\"[a-z]")
  message(FATAL_ERROR "the template names a target language")
endif()
# The contexts are the classes' full names, which tr() looks up at run time;
# a context without its namespace would never be translated.
if(template MATCHES "<name>T[A-Za-z]+</name>")
  message(FATAL_ERROR "a context without its namespace: ${CMAKE_MATCH_0}")
endif()
