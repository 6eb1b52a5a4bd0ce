#pragma once
// Small text helpers of the line-text tools: cutting a text at one delimiter call by call, and
// telling a double-quoted field. Nothing in the running engine calls them.

// Cuts text at each delimiter, in place, one token per call: a text starts a new cut, null goes
// on where the last call stopped. Consecutive delimiters give empty tokens; after the last token
// every call with null gives null until a new text comes. One cut at a time for the whole program
// (main thread only); the text must outlive it. A zero delimiter gives null and changes nothing.
char* TokenizeByChar(char* text, char delimiter);

// True for exactly two double quotes; for a text of three or more characters that opens with one
// double quote (not two) and closes with one; and for a text of five or more that opens with
// three double quotes (not four) and closes with one. False for null.
bool IsQuotedText(const char* text);
