"""Drives the real program as a person would: see driver.py."""
