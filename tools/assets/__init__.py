"""The drawing of the interface's pictures, one module a subject;
tools/make-assets.py runs them."""
