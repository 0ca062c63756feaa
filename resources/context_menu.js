
                    if (!window.__contextMenuListenerAdded) {
                        window.__contextMenuListenerAdded = true;
                        document.addEventListener('contextmenu', function(e) {
                            e.preventDefault();
                            window.__SHELL__.core.invoke('show_context_menu');
                        });
                    }
                